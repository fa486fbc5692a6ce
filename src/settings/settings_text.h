// Settings files (-f), text handed over through an inherited descriptor
// (-fmap), clock times, and the names of the output files.
#pragma once

#include <cstdint>
#include <string>

#include "settings/argument_table.h"

namespace sondrix {

// Reads the settings file (with the program-directory fallback) into text
// (at most kMaxExpansionChars). Prints its own message and returns false when
// the file cannot be opened.
bool ReadSettingsFile(const std::string& name, std::string& text);

// Reads the text of the inherited descriptor whose number is the last process
// argument and cleans it ('#' comments, line ends become blanks). False
// without a message when it cannot be read.
bool ReadMappedArguments(int argc, char** argv, std::string& text);

// Splits text into entries of the table starting at entry first; returns the
// number of entries filled.
int ExpandArgumentText(const std::string& text, ArgumentTable& table, int first);

// Clock form h:m:s -> true and the seconds; anything else -> false.
bool ParseClockTime(const std::string& text, double& seconds);

// Name of output file number (0 for the first) before template expansion:
// from the -outfile / -outfile_fm list when one is given, else numbered
// ("out.wav" -> "out-000.wav"). Reads g_Settings (bOutList, szOutListFile,
// hOutListMap). False (message printed) when the name cannot be made.
bool MakeOutputName(const std::string& given, int number, std::string& name);

// Forget the loaded output-name list (tests, in-process fuzzing).
void ResetOutputNameList();

}  // namespace sondrix
