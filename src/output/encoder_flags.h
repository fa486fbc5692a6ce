// What known encoders need to read, without a warning, a WAV stream whose
// header announces more than follows: the upper estimate of a piece that a
// silence ends, or the placeholder of an input of unknown length. Kept in
// one table: a flag to add after the program's name, and whether the header
// should then announce 0 ("read to the end").
#pragma once

#include <string>
#include <vector>

namespace sondrix {

struct EncoderNeeds {
  const char* program;  // the command's first word without directory or .exe
  const char* flag;     // added right after it; nullptr for none
  bool zero_size;       // the header announces 0 with the flag
};

// The table's entry for a pipe command, nullptr for an unknown program.
const EncoderNeeds* KnownEncoder(const std::vector<std::string>& args);

// The command as started for a stream header that is an estimate: the
// known encoder's flag added (once; a command that has it already is left
// as it is). Any other command is returned unchanged.
std::vector<std::string> EncoderCommand(const std::vector<std::string>& args, bool estimated_header);

}  // namespace sondrix
