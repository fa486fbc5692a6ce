// Names an output may not take. Creating an output truncates the file of its
// name, so an output that is the input, the mixing file or another output of
// the same run would destroy audio the run is meant to keep. The output's
// name is guarded where it names a file that gets written: a file output, or
// a -pipeout command given the name through %a.
#pragma once

#include <string>

#include "settings/run_settings.h"

namespace sondrix {

// Before anything is written: the first output, every name of the output
// list and the numbered names that can be foreseen are neither the input nor
// the mixing file, and no two of them are one file. Claims the first output.
// False after the "cannot create" refusal.
bool CheckOutputNames();

// Right before the next output is opened: its file name is not the input,
// the mixing file or an output this run has already named in claims (the
// same file, so links and other spellings count, or the same name). Claims
// it; false after the refusal.
bool ClaimCurrentOutput(const RunSettings& s, OutputClaims& claims, const std::string& name);

// Two spellings of one path made alike: absolute, single separators, no "."
// steps (and one letter case where names ignore it). Links are not resolved.
std::string ComparableName(const std::string& name);

}  // namespace sondrix
