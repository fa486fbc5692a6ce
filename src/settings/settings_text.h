// Settings files (-f), text handed over through an inherited descriptor
// (-fmap), clock times, and the names of the output files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/argument_table.h"

namespace sondrix {

// Reads the settings file (with the program-directory fallback) into text
// (at most kMaxExpansionChars). Prints its own message and returns false when
// the file cannot be opened, or when its text would not fit (it is never cut).
bool ReadSettingsFile(const std::string& name, std::string& text);

// Reads the text of the inherited descriptor whose number is the last process
// argument and cleans it ('#' comments, line ends become blanks). The text
// runs up to the first NUL or the end of the descriptor's content. False
// without a message when it cannot be read (the number 0 never names a
// descriptor); false with a message when the text is longer than
// kMaxExpansionChars (it is never cut).
bool ReadMappedArguments(int argc, char** argv, std::string& text);

// Splits text into entries of the table starting at entry first (entries from
// first on are dropped before; first > Count() counts as Count()); returns the
// number of entries filled. Stops when 255 entries are filled or the table is
// full. An entry longer than kMaxEntryChars is never cut: a message is
// printed and -1 returned (the caller fails the parse). When text_left is
// given it tells whether entries were left in the text at such a stop.
int ExpandArgumentText(const std::string& text, ArgumentTable& table, int first,
                       bool* text_left = nullptr);

// Clock form h:m:s -> true and the seconds; anything else -> false.
bool ParseClockTime(const std::string& text, double& seconds);

// Name of output file number (0 for the first) before template expansion:
// from the -outfile / -outfile_fm list when one is given, else numbered
// ("out.wav" -> "out-000.wav"). Reads g_Settings (bOutList, szOutListFile,
// hOutListMap). False (message printed) when the name would be longer than
// 259 characters (it is never cut).
bool MakeOutputName(const std::string& given, int number, std::string& name);

// The names of the output-name list as loaded (before template expansion;
// empty when none was loaded).
const std::vector<std::string>& OutputListNames();

// Forget the loaded output-name list (tests, in-process fuzzing).
void ResetOutputNameList();

}  // namespace sondrix
