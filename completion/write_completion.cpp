// Writes the bash completion script: the template with the option table's
// names and argument counts filled in, so that the completion knows exactly
// the options the parser knows.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "settings/option_table.h"
#include "settings/usage.h"

namespace {

// Bash associative-array entries: [-lpf]=1 ... ("list" for a counted list).
std::string OptionArguments() {
  std::string out;
  for (int i = 0; i < sondrix::OptionTableSize(); ++i) {
    const sondrix::OptionSpec& o = sondrix::OptionTable()[i];
    out += "    [" + std::string(o.name) + "]=" +
           (o.args == sondrix::kListArgs ? std::string("list") : std::to_string(o.args)) + "\n";
  }
  return out;
}

// The words that are answered only as the one argument.
std::string AloneWords() {
  std::string out;
  for (std::string_view help : sondrix::kHelpOptions) out += std::string(help) + " ";
  return out + std::string(sondrix::kVersionOption);
}

bool Replace(std::string& text, const std::string& key, const std::string& value) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return false;
  text.replace(at, key.size(), value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: write_completion template output\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (!in || !Replace(text, "@OPTION_ARGUMENTS@\n", OptionArguments()) ||
      !Replace(text, "@ALONE_WORDS@", AloneWords())) {
    std::cerr << "write_completion: cannot read the template " << argv[1] << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "write_completion: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
