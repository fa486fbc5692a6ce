// Text of the last failed system call on this thread.
#pragma once

#include <string>

namespace sondrix {

// Describes the error of the system call that failed last (call it right
// after the failing operation, before anything else touches the system).
std::string LastSystemErrorText();

}  // namespace sondrix
