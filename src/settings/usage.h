// The banner and the usage text.
#pragma once

namespace sondrix {

// The two banner lines between blank lines; opens the usage text and is
// printed by the driver before the settings report.
void PrintBanner();

// Prints the help on standard error, waiting three times for a key.
void PrintUsage();

// The key prompt: prints it and reads one character from standard input.
void WaitForKey();

}  // namespace sondrix
