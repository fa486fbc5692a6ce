#include "output/encoder_flags.h"

#include <algorithm>
#include <cctype>

namespace sondrix {
namespace {

// flac warns "unexpected EOF" at a stream shorter than announced; with
// --ignore-chunk-sizes it reads to the end, quietly only when the size is 0
// (a non-zero size draws a warning about the flag). sox warns "Premature
// EOF" unless told --ignore-length (a format option: it applies to the
// first file, our standard input). lame reads to the end without a word.
const EncoderNeeds kEncoders[] = {
    {"flac", "--ignore-chunk-sizes", true},
    {"sox", "--ignore-length", false},
    {"lame", nullptr, false},
};

std::string ProgramName(const std::string& word) {
  const size_t slash = word.find_last_of("/\\");
  std::string name = slash == std::string::npos ? word : word.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name;
}

}  // namespace

const EncoderNeeds* KnownEncoder(const std::vector<std::string>& args) {
  if (args.empty()) return nullptr;
  const std::string name = ProgramName(args[0]);
  for (const EncoderNeeds& e : kEncoders) {
    if (name == e.program) return &e;
  }
  return nullptr;
}

std::vector<std::string> EncoderCommand(const std::vector<std::string>& args, bool estimated_header) {
  const EncoderNeeds* known = estimated_header ? KnownEncoder(args) : nullptr;
  if (!known || !known->flag || std::find(args.begin(), args.end(), known->flag) != args.end())
    return args;
  std::vector<std::string> with = args;
  with.insert(with.begin() + 1, known->flag);
  return with;
}

}  // namespace sondrix
