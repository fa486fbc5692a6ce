#include "wav/rf64_promotion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/cli_runner.h"
#include "support/wav_builder.h"
#include "wav/wave_metadata.h"

namespace sondrix {
namespace {

// A finished file of `data` after the classic header, with `junk` bytes
// behind it that are no part of the data.
int WriteFinished(const test::TempDir& dir, const std::string& data, const std::string& junk = "") {
  dir.Write("out.wav", test::BuildWav({.data_size = static_cast<uint32_t>(data.size())}, data + junk));
  return open(dir.File("out.wav").c_str(), O_RDWR | O_CLOEXEC);
}

// Below 4 GB the header writer keeps the room as JUNK: the move and the
// header it leads to show on a small file, readable as any.
TEST(PromoteToRf64, DataMovesUpBehindTheRoomAndStaysWhole) {
  test::TempDir dir;
  std::string data;
  for (int i = 0; i < 30001; ++i) data += static_cast<char>(i * 13 + i / 256);  // odd: a pad byte
  const WavFormat f = MakeWavFormat(1, 8000, 8);
  const int fd = WriteFinished(dir, data, "trailing");
  ASSERT_GE(fd, 0);
  std::string reason;
  EXPECT_EQ(PromoteToRf64(fd, f, WaveMetadata(), data.size(), &reason, 1000), Rf64Promotion::kPromoted);
  close(fd);
  const std::string bytes = dir.Read("out.wav");
  ASSERT_EQ(bytes.size(), 44 + 36 + data.size() + 1);
  EXPECT_EQ(bytes.substr(12, 8), std::string("JUNK\x1c\0\0\0", 8));
  EXPECT_EQ(test::Le32At(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(72, 4), "data");
  EXPECT_EQ(test::Le32At(bytes, 76), data.size());
  EXPECT_EQ(bytes.substr(80, data.size()), data);
  EXPECT_EQ(bytes.back(), '\0');
}

// No room to grow (a file size limit at the file's size): nothing moves,
// the file keeps its frames under a RIFF header, and the reason is given.
TEST(PromoteToRf64, NoRoomToGrowKeepsTheFileAsItWas) {
  test::TempDir dir;
  const std::string data(4000, '\x11');
  const int fd = WriteFinished(dir, data);
  ASSERT_GE(fd, 0);
  const std::string before = dir.Read("out.wav");
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = before.size();
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string reason;
  const Rf64Promotion result = PromoteToRf64(fd, MakeWavFormat(2, 44100, 16), WaveMetadata(), data.size(),
                                             &reason, 512);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  close(fd);
  EXPECT_EQ(result, Rf64Promotion::kKeptBelow);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(dir.Read("out.wav"), before);
}

}  // namespace
}  // namespace sondrix
