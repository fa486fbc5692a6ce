#include "wav/wave_finish.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/cli_runner.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

TEST(WaveFinish, FileHeaderAreaStaysEmptyUntilTheEndThenCountsSilenceAndData) {
  test::TempDir dir;
  const std::string path = dir.File("out.wav");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  ASSERT_TRUE(BeginWaveOutput(SinkKind::kFile, fd, f, 12345));
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 44);
  const std::string body(2000, '\x05');  // head silence 400, data 1000, tail silence 600
  ASSERT_EQ(write(fd, body.data(), body.size()), 2000);
  ASSERT_TRUE(FinishWaveOutput(SinkKind::kFile, fd, f, 400, 600, 1000));
  close(fd);

  test::ParsedWav w = test::ParseWav(dir.Read("out.wav"));
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.data_size, 2000u);
  EXPECT_EQ(w.riff_size, 2036u);
  EXPECT_EQ(w.data, body);
}

TEST(WaveFinish, StreamCarriesOneHeaderWithTheEstimateAndIsNeverRewritten) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const WavFormat f = MakeWavFormat(1, 22050, 16);
  ASSERT_TRUE(BeginWaveOutput(SinkKind::kStream, fds[1], f, 5000));
  ASSERT_EQ(write(fds[1], "abcd", 4), 4);
  ASSERT_TRUE(FinishWaveOutput(SinkKind::kStream, fds[1], f, 0, 0, 4));
  close(fds[1]);
  char buf[128];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  ASSERT_EQ(n, 48);
  test::ParsedWav w = test::ParseWav(std::string(buf, n));
  EXPECT_EQ(w.data_size, 5000u);
  EXPECT_EQ(w.rate, 22050u);
  EXPECT_EQ(w.data, "abcd");
}

TEST(WaveFinish, SoundDeviceAndTextGetNoHeader) {
  test::TempDir dir;
  int fd = open(dir.File("t").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  for (SinkKind k : {SinkKind::kSoundDevice, SinkKind::kText}) {
    EXPECT_TRUE(BeginWaveOutput(k, fd, f, 100));
    EXPECT_TRUE(FinishWaveOutput(k, fd, f, 1, 2, 3));
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);
  close(fd);
}

TEST(WaveFinish, CopyEngineSizeEstimate) {
  EXPECT_EQ(CopyEngineSizeEstimate(10, 20, 30), 60u);
  EXPECT_EQ(CopyEngineSizeEstimate(UINT32_MAX, 1, 0), UINT32_MAX);
}

}  // namespace
}  // namespace sondrix
