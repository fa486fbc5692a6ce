// Helpers shared by the settings-file, output-name and template code: name
// splitting the way Windows names are split ("/" and "\\" both end a
// directory), and reading a text file with the program-directory fallback.
#pragma once

#include <string>
#include <vector>

namespace sondrix {

struct NameParts {
  std::string drive;      // "C:" or empty
  std::string directory;  // up to and including the last separator
  std::string base;       // between the directory and the extension
  std::string extension;  // from the last dot on, the dot included
};

NameParts SplitName(const std::string& name);

// Reads the lines of a text file (line feeds removed, each line cut at a NUL).
// The name is tried as given, then in the running program's own directory
// with the name's directory dropped. False when neither opens, or when the
// file holds more than 1 MiB (a device that never ends); failure then
// receives "name: reason" of the name as given.
bool ReadTextLines(const std::string& name, std::vector<std::string>& lines, std::string* failure = nullptr);

}  // namespace sondrix
