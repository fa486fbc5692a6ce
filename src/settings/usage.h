// The banner and the usage text, and the answers to --help and --version.
#pragma once

#include <string_view>

namespace sondrix {

// Asked for as the only argument, these print on standard output, never wait
// for a key, and end the run with exit status 0; every other command line is
// parsed as options and names.
constexpr std::string_view kHelpOptions[] = {"--help", "-h"};
constexpr std::string_view kVersionOption = "--version";

// The two banner lines between blank lines; opens the usage text and is
// printed by the driver before the settings report.
void PrintBanner();

// Prints the help on standard error, waiting three times for a key.
void PrintUsage();

// The same without the waits.
void PrintUsageUnpaged();

// Answers --help (banner and usage) or --version (one line: name, version,
// build date) on standard output. False, with nothing printed, for any other
// command line.
bool AnswerHelpOrVersion(int argc, char** argv);

// The key prompt: prints it and reads one character from standard input.
void WaitForKey();

}  // namespace sondrix
