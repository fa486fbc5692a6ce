// The settings check: prints the settings report, reads the input's header,
// resolves or refuses combinations and derives every size the engines use.
#pragma once

#include <cstdint>
#include <string>

namespace sondrix {

// Runs once after the parser. False (message printed) when the run must end.
bool CheckSettings();

// The report line for a normalisation that cannot act: a finished stream
// cannot be rewritten with its gain.
void ReportNotNormalised();

// Bytes free to the caller on the file system that holds path; 0 when that
// cannot be determined.
uint64_t GetFreeDiskSpace(const std::string& path);

}  // namespace sondrix
