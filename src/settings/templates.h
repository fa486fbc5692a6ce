// Command templates: %-codes in output names, the post-run command and the
// pipe command, and the rewrite of the known tools' command lines.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"

namespace sondrix {

struct TemplateInputs {
  std::string out_file;  // the output file name the codes refer to
  std::string udef[3];   // -udef1 .. -udef3
  LocalTime time;        // StartTime
};

struct RunSettings;

// The inputs the run's settings give (-udef1 .. -udef3, StartTime) for codes
// that refer to out_file.
TemplateInputs RunTemplateInputs(const RunSettings& s, const std::string& out_file);

// Expands tmpl into result (at most 255 characters). When args is given it
// also receives the command's argument vector: words are split at blanks and
// tabs, double quotes written in the template itself (a '"' or %^) group
// words (a quote opens or closes a group anywhere in a word and is dropped;
// "" gives an empty argument), and the text a %-code substitutes is always
// literal (it never splits or quotes).
// Returns false when the result would not fit (it is never cut); the message
// line (ending in "\n") goes to error, or is printed when error is null.
// Whether the expansion of tmpl (after the known-tool rewrite when rewrite is
// set) substitutes the code, e.g. 'a' for the whole output file name.
bool TemplateUsesCode(const std::string& tmpl, char code, bool rewrite);

bool ExpandTemplate(std::string& result, const std::string& tmpl, const TemplateInputs& in,
                    bool rewrite, std::vector<std::string>* args = nullptr,
                    std::string* error = nullptr);

}  // namespace sondrix
