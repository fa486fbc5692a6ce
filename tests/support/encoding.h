// Expected message texts are written in UTF-8 in the tests; the program prints
// CP932 unless told otherwise.
#pragma once

#include <string>

namespace sondrix::test {

// UTF-8 text as the CP932 bytes the program prints.
std::string Cp932(const std::string& utf8);

// CP932 bytes back to UTF-8 (for readable failure output).
std::string FromCp932(const std::string& cp932);

}  // namespace sondrix::test
