// Runs the command-line parser as main() does, on fresh settings.
#pragma once

#include <string>
#include <vector>

#include "settings/parse_command_line.h"
#include "settings/run_settings.h"
#include "settings/settings_text.h"

namespace sondrix::test {

// Parses sondrix <args...> into a fresh g_Settings (and an empty output name
// list); an unknown option's text goes to unknown when given.
inline ParseResult ParseFresh(const std::vector<std::string>& args, std::string* unknown = nullptr) {
  ResetRunSettings();
  ResetOutputNameList();
  std::vector<std::string> all = {"sondrix"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseArguments(static_cast<int>(all.size()), argv.data(), unknown);
}

}  // namespace sondrix::test
