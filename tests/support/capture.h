// Captures what the code under test prints on a standard stream (fd 1 or 2).
#pragma once

#include <string>

namespace sondrix::test {

class FdCapture {
 public:
  explicit FdCapture(int fd = 2);  // starts capturing at once
  ~FdCapture();
  FdCapture(const FdCapture&) = delete;
  FdCapture& operator=(const FdCapture&) = delete;
  // Restores the stream and returns everything written to it meanwhile.
  std::string Stop();

 private:
  int fd_;
  int saved_ = -1;
  std::string path_;
  std::string text_;
};

// The descriptors this process has open (the count includes the one that
// reads them), to show that a call leaks none.
int OpenDescriptorCount();

}  // namespace sondrix::test
