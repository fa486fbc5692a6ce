// A front-end hands the command line over through a descriptor it leaves
// open across exec.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix::test {
namespace {

// Inheritable (no close-on-exec), as the hand-over needs.
int HandOverFd(const std::string& text) {
  int fd = memfd_create("sondrix-args", 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  return fd;
}

TEST(HandOver, MappedArgumentsReachTheParser) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX descriptor is no Win32 mapping handle; the Windows hand-over has a test of its own");
  TempDir dir;
  int fd = HandOverFd("# from the front-end\n-nosuchopt in.wav out.wav\n");
  RunResult r = RunSondrix(dir, {"-fmap", std::to_string(fd)}, {.stdin_data = "\n\n\n\n"});
  close(fd);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find(Cp932("sondrix:[-nosuchopt] は不正なオプションです\n")), std::string::npos)
      << FromCp932(r.err);
}

TEST(HandOver, DescriptorThatIsNotOpenFailsSilently) {
  TempDir dir;
  const int fd = 987;  // high enough that the runner's own pipes never take it
  ASSERT_EQ(fcntl(fd, F_GETFD), -1);
  RunResult r = RunSondrix(dir, {"-fmap", std::to_string(fd)}, {.stdin_data = "\n\n\n\n"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace sondrix::test
