// Text of the last failed system call on this thread.
#pragma once

#include <string>

namespace sondrix {

// Describes the error of the system call that failed last (call it right
// after the failing operation, before anything else touches the system).
std::string LastSystemErrorText();

// "name: reason" for the last failed system call: a line that says what
// could not be done to which file or command, and why.
inline std::string NameWithSystemReason(const std::string& name) { return name + ": " + LastSystemErrorText(); }

}  // namespace sondrix
