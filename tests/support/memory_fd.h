// A descriptor holding bytes, as a front-end leaves one open for the
// hand-over options (-fmap, -outfile_fm).
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace sondrix::test {

// An anonymous memory file with the bytes written into it; inheritable (no
// close-on-exec), so a started program gets it too. Whoever reads it closes it.
inline int MemFd(const std::string& bytes) {
  int fd = memfd_create("sondrix-test", 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

}  // namespace sondrix::test
