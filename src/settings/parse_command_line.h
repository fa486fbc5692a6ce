// Turns the process arguments into RunSettings.
#pragma once

#include <string>

#include "settings/argument_table.h"
#include "settings/run_settings.h"

namespace sondrix {

// 1 when the run may go on to the settings check; 0 when it must end with
// exit status 1 (every message, pause and usage text already printed).
int ParseCommandLine(int argc, char** argv);

// The parse without the usage text and key waits, for ParseCommandLine and
// tests. Fills g_Settings.
enum class ParseResult {
  kOk,
  kUsage,          // too few arguments or a wrong entry count: usage text
  kUnknownOption,  // unknown_entry holds the entry
  kFailed,         // a message was printed
};

// What a kUsage command line lacks, for the one-line error that names it.
struct CommandLineFault {
  std::string option;  // the option whose values ran into the names; "-info" with no name after it
  int values = 0;      // how many values that option takes
  int names = 0;       // without such an option: the names given (0 or 1 of the 2)
};

ParseResult ParseArguments(int argc, char** argv, std::string* unknown_entry,
                           CommandLineFault* fault = nullptr);

// First pass: the argument table from the process arguments, with -f and
// -fmap replaced by their entries. False when the run cannot go on (message
// printed where there is one).
bool BuildArgumentTable(int argc, char** argv, ArgumentTable& table);

}  // namespace sondrix
