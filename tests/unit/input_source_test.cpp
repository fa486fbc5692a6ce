#include "wav/input_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/capture.h"
#include "support/encoding.h"

namespace sondrix {
namespace {

TEST(ReadBlock, CollectsShortPipeReadsUntilTheCountOrTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string sent;
  for (int i = 0; i < 7000; ++i) sent += static_cast<char>(i * 13);
  // The writer hands the bytes over in small pieces with pauses, so every
  // read returns less than asked for.
  std::thread writer([&] {
    for (size_t pos = 0; pos < sent.size(); pos += 700) {
      EXPECT_EQ(write(fds[1], sent.data() + pos, 700), 700);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fds[1]);
  });
  std::string got(10000, '\0');
  uint32_t n = 0;
  EXPECT_TRUE(ReadBlock(fds[0], got.data(), 3000, n));
  EXPECT_EQ(n, 3000u);
  uint32_t rest = 0;
  EXPECT_TRUE(ReadBlock(fds[0], got.data() + 3000, 5000, rest));
  EXPECT_EQ(rest, 4000u);  // the input ended first
  writer.join();
  EXPECT_EQ(got.substr(0, 7000), sent);
  uint32_t none = 5;
  EXPECT_TRUE(ReadBlock(fds[0], got.data(), 100, none));
  EXPECT_EQ(none, 0u);
  EXPECT_TRUE(ReadBlock(fds[0], got.data(), 0, none));
  EXPECT_EQ(none, 0u);
  close(fds[0]);
}

TEST(ReadBlock, ReadErrorIsReported) {
  // Reading a directory fails with an error that is not the end of input.
  int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  char buf[16];
  uint32_t n = 9;
  test::FdCapture err;
  EXPECT_FALSE(ReadBlock(dir, buf, sizeof buf, n));
  std::string text = err.Stop();
  EXPECT_EQ(n, 0u);
  EXPECT_NE(text.find(test::Cp932("入力の読み込みに失敗しました")), std::string::npos) << text;
  close(dir);
}

TEST(FillSilence, ZeroLevelOfEachFormat) {
  std::string b(6, 'x');
  FillSilence(b.data(), 5, MakeWavFormat(2, 22050, 8));
  EXPECT_EQ(b, std::string(5, static_cast<char>(128)) + "x");
  FillSilence(b.data(), 4, MakeWavFormat(1, 22050, 16));
  EXPECT_EQ(b, std::string(4, '\0') + std::string(1, static_cast<char>(128)) + "x");
}

}  // namespace
}  // namespace sondrix
