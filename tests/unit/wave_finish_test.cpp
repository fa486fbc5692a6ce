/*
 * Runs wave output through real descriptors: a begin call, a body written straight to the
 * descriptor, then a finish or abandon call, after which the bytes are read back and parsed. Files
 * are expected to end up with a header matching their contents, while pipes keep the one sent
 * first, and the other sinks get none. Abandoning takes only the sink kind, so it depends on state
 * left by the begin call, which a finish must clear.
 */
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
  // The three lengths add up to the 2000 bytes written, and that sum, not the 12345 given at the
  // start, must end up in the header.
  ASSERT_EQ(FinishWaveOutput(SinkKind::kFile, fd, f, 400, 600, 1000).kind, WaveFinish::kWritten);
  close(fd);

  test::ParsedWav w = test::ParseWav(dir.Read("out.wav"));
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.data_size, 2000u);
  // The RIFF size leaves out its own 8-byte tag and size: 44 - 8 + 2000 = 2036.
  EXPECT_EQ(w.riff_size, 2036u);
  EXPECT_EQ(w.data, body);
}

TEST(WaveFinish, StreamCarriesOneHeaderWithTheEstimateAndIsNeverRewritten) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const WavFormat f = MakeWavFormat(1, 22050, 16);
  ASSERT_TRUE(BeginWaveOutput(SinkKind::kStream, fds[1], f, 5000));
  // Header and samples fit in the pipe's buffer, so writing before anyone reads does not block.
  ASSERT_EQ(write(fds[1], "abcd", 4), 4);
  ASSERT_EQ(FinishWaveOutput(SinkKind::kStream, fds[1], f, 0, 0, 4).kind, WaveFinish::kWritten);
  close(fds[1]);
  char buf[128];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  // One 44-byte header plus 4 samples; a second header would give 92 bytes, which the 128-byte
  // buffer would still show.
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
    EXPECT_EQ(FinishWaveOutput(k, fd, f, 1, 2, 3).kind, WaveFinish::kWritten);
  }
  // Both sinks share this descriptor, so an end offset of 0 proves that neither wrote a byte, even
  // with nonzero lengths.
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);
  close(fd);
}

// A file whose run stops before its end keeps the whole frames it holds,
// under a header that states them; a frame cut short by a failed write goes.
// A finished file is not touched again.
TEST(WaveFinish, AbandonedFileKeepsItsWholeFrames) {
  test::TempDir dir;
  WavFormat f = MakeWavFormat(2, 44100, 16);
  for (size_t written : {size_t{0}, size_t{1000}, size_t{1002}}) {
    SCOPED_TRACE(written);
    const std::string path = dir.File("out.wav");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(BeginWaveOutput(SinkKind::kFile, fd, f, 0));
    const std::string body(written, '\x07');
    ASSERT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(written));
    // Must come before the close, while the descriptor is still open for trimming and the header.
    AbandonWaveOutput(SinkKind::kFile);
    close(fd);
    const std::string bytes = dir.Read("out.wav");
    // Frames are 4 bytes, so 1002 written bytes keep 1000 and the file is 1044 long.
    const size_t whole = written - written % 4;
    ASSERT_EQ(bytes.size(), 44 + whole);
    test::ParsedWav w = test::ParseWav(bytes);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.data_size, whole);
    EXPECT_EQ(w.riff_size, whole + 36);
    EXPECT_EQ(w.data, body.substr(0, whole));
  }
  // An odd chunk of 8-bit mono frames gets its pad byte.
  f = MakeWavFormat(1, 8000, 8);
  int odd = open(dir.File("odd.wav").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_TRUE(BeginWaveOutput(SinkKind::kFile, odd, f, 0));
  ASSERT_EQ(write(odd, "abc", 3), 3);
  AbandonWaveOutput(SinkKind::kFile);
  close(odd);
  const std::string padded = dir.Read("odd.wav");
  ASSERT_EQ(padded.size(), 48u);
  // The pad byte counts in the RIFF size (36 + 3 + 1 = 40) but not in the data size, which stays
  // 3.
  EXPECT_EQ(test::Le32At(padded, 4), 40u);
  EXPECT_EQ(test::Le32At(padded, 40), 3u);
  EXPECT_EQ(padded.substr(44), std::string("abc\0", 4));
  f = MakeWavFormat(2, 44100, 16);
  int fd = open(dir.File("done.wav").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_TRUE(BeginWaveOutput(SinkKind::kFile, fd, f, 0));
  // Six bytes are one and a half frames, so an abandon that still acted after the finish would cut
  // them to "abcd".
  ASSERT_EQ(write(fd, "abcdef", 6), 6);
  ASSERT_EQ(FinishWaveOutput(SinkKind::kFile, fd, f, 0, 0, 6).kind, WaveFinish::kWritten);
  AbandonWaveOutput(SinkKind::kFile);
  close(fd);
  EXPECT_EQ(test::ParseWav(dir.Read("done.wav")).data, "abcdef");
}

TEST(WaveFinish, CopyEngineSizeEstimate) {
  EXPECT_EQ(CopyEngineSizeEstimate(10, 20, 30), 60u);
  // The sum saturates; 32-bit wrapping would give 0 here.
  EXPECT_EQ(CopyEngineSizeEstimate(UINT32_MAX, 1, 0), UINT32_MAX);
}

}  // namespace
}  // namespace sondrix
