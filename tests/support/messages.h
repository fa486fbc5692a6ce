// Messages in UTF-8 while a test runs, so that it can write the expected
// texts as they are, and the lines of a captured text.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/message.h"

namespace sondrix::test {

// UTF-8 messages for as long as it lives; the charset is chosen afresh on
// both sides, and the one set before comes back.
class Utf8Messages {
 public:
  Utf8Messages() {
    const char* before = getenv("SONDRIX_CHARSET");
    if (before) before_ = before;
    setenv("SONDRIX_CHARSET", "utf-8", 1);
    ResetMessageCharsetForTest();
  }
  ~Utf8Messages() {
    setenv("SONDRIX_CHARSET", before_.c_str(), 1);
    ResetMessageCharsetForTest();
  }
  Utf8Messages(const Utf8Messages&) = delete;
  Utf8Messages& operator=(const Utf8Messages&) = delete;

 private:
  std::string before_;
};

// UTF-8 messages, with standard error captured from the start; Text() ends
// the capture and returns what was printed.
class CaptureMessages : Utf8Messages {
 public:
  CaptureMessages() { testing::internal::CaptureStderr(); }
  std::string Text() { return testing::internal::GetCapturedStderr(); }
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace sondrix::test
