#include "levels/level_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "levels/frame_access.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

using test::TempDir;

const WavFormat kStereo16 = MakeWavFormat(2, 44100, 16);
const WavFormat kMono16 = MakeWavFormat(1, 44100, 16);
const WavFormat kMono8 = MakeWavFormat(1, 8000, 8);

TEST(FrameAccess, ReadWriteAndClip) {
  uint8_t f[16] = {};  // room for any format: the writers are one function for all
  WriteFrame(f, -12, 34, kStereo16);
  double a, b;
  ReadFrame(f, kStereo16, a, b);
  EXPECT_EQ(a, -12);
  EXPECT_EQ(b, 34);
  // No bound check: the low 16 bits are kept.
  WriteFrame(f, 32768, -32769, kStereo16);
  ReadFrame(f, kStereo16, a, b);
  EXPECT_EQ(a, -32768);
  EXPECT_EQ(b, 32767);

  uint8_t m8[16] = {};
  WriteFrame(m8, -128, 0, kMono8);
  EXPECT_EQ(m8[0], 0);
  ReadFrame(m8, kMono8, a, b);
  EXPECT_EQ(a, -128);
  EXPECT_EQ(b, 0);  // one channel: the second value is 0

  uint32_t clips = 0;
  WriteFrameClipped(f, 32767, -40000, &clips, kStereo16);
  ReadFrame(f, kStereo16, a, b);
  EXPECT_EQ(a, 32766);
  EXPECT_EQ(b, -32766);
  EXPECT_EQ(clips, 2u);
  WriteFrameClipped(m8, 127, 0, &clips, kMono8);
  ReadFrame(m8, kMono8, a, b);
  EXPECT_EQ(a, 126);
  EXPECT_EQ(clips, 3u);
}

TEST(FrameAccess, WritesTruncateAndNeverOverflow) {
  uint8_t f[16] = {};  // room for any format: the writers are one function for all
  double a, b;
  WriteFrame(f, 1.5, -1.5, kStereo16);
  ReadFrame(f, kStereo16, a, b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -1);
  WriteFrame(f, INFINITY, NAN, kStereo16);
  ReadFrame(f, kStereo16, a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  // Saturated at the int range first, then its low 16 bits.
  WriteFrame(f, 32767 * 1e300, 0, kStereo16);
  ReadFrame(f, kStereo16, a, b);
  EXPECT_EQ(a, -1);
}

// The wider formats come at the 16-bit scale, written back in their own
// units: truncated integers clipped at their own full scale, float as it is.
TEST(FrameAccess, WideFormatsAtTheSixteenBitScale) {
  const WavFormat s24 = MakeWavFormat(2, 96000, 24);
  uint8_t f[16] = {0x01, 0x00, 0x80, 0xFF, 0xFF, 0x7F};  // -8388607, 8388607
  double a, b;
  ReadFrame(f, s24, a, b);
  EXPECT_EQ(a, -8388607 / 256.0);
  EXPECT_EQ(b, 8388607 / 256.0);
  uint32_t clips = 0;
  WriteFrameClipped(f, 40000.0, 1.00390625, &clips, s24);  // 1.0039 = 257 / 256
  EXPECT_EQ(clips, 1u);
  ReadFrame(f, s24, a, b);
  EXPECT_EQ(a, 8388606 / 256.0);
  EXPECT_EQ(b, 257 / 256.0);

  const WavFormat f32 = MakeWavFormat(1, 48000, 32, kTagFloat);
  WriteFrameClipped(f, 65536.0, 0, &clips, f32);  // 2.0: kept, counted
  EXPECT_EQ(clips, 2u);
  ReadFrame(f, f32, a, b);
  EXPECT_EQ(a, 65536.0);
  EXPECT_EQ(ReadNative(f, f32), 2.0);
}

// Opens a data file holding the bytes (no header) for the searches.
struct DataFile {
  TempDir dir;
  FileHandle fd;
  explicit DataFile(const std::string& bytes) {
    dir.Write("d.raw", bytes);
    fd = OpenFile(dir.File("d.raw"), OpenMode::kRead);
  }
  // This body runs before dir is destroyed, so the file is closed first.
  ~DataFile() { CloseFile(fd); }
};

TEST(LevelAnalysis, PeakCountsMinus32768AsFullScale) {
  DataFile f(test::Pcm16({0, 5, -32768, 100, 7, -8}));
  std::vector<uint8_t> buf(1024);
  // The magnitude 32768 is cut to 32767. In 8-bit data 128 is the zero level, so 0 gives 127 after
  // a similar cut and 200 gives 72.
  EXPECT_EQ(PeakSearch(f.fd, kStereo16, 0, 12, buf.data(), 8, false), 32767);
  // A range that skips the loud frame.
  EXPECT_EQ(PeakSearch(f.fd, kStereo16, 8, 4, buf.data(), 8, false), 8);
  DataFile g(test::Pcm8({0, 128, 200}));
  EXPECT_EQ(PeakSearch(g.fd, kMono8, 0, 3, buf.data(), 2, false), 127);
  EXPECT_EQ(PeakSearch(g.fd, kMono8, 1, 2, buf.data(), 2, false), 72);
}

// A range past 4 GB is searched where it lies: a sparse file of 4 GB of
// silence, then the frames 100 / 0 and -300 / 0.
TEST(LevelAnalysis, SearchesOfARangePastFourGigabytes) {
  DataFile f("");
  const uint64_t at = uint64_t{1} << 32;
  std::filesystem::resize_file(f.dir.File("d.raw"), at);
  {
    std::fstream out(f.dir.File("d.raw"), std::ios::binary | std::ios::in | std::ios::out | std::ios::ate);
    out << test::Pcm16({100, 0, -300, 0});
  }
  std::vector<uint8_t> buf(64);
  EXPECT_EQ(PeakSearch(f.fd, kStereo16, at, 8, buf.data(), 4, false), 300.0);
  EXPECT_DOUBLE_EQ(LevelSearch(f.fd, kStereo16, at, 8, buf.data(), 4, false, false), 200.0);
  EXPECT_DOUBLE_EQ(LevelSearch(f.fd, kStereo16, at - 8, 16, buf.data(), 64, true, false), std::sqrt(25000.0));
}

// Little-endian samples of `bytes` bytes each.
std::string PackLe(const std::vector<int64_t>& values, int bytes) {
  std::string out;
  for (int64_t v : values)
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<char>(static_cast<uint64_t>(v) >> (8 * b)));
  return out;
}

TEST(LevelAnalysis, WidePeakIsFoundAtEveryPosition) {
  // The loud sample in every place of the chunk: in the vector part and in
  // the tail, the chunks of 12 bytes and the whole range at once.
  const WavFormat mono24 = MakeWavFormat(1, 96000, 24);
  const WavFormat stereo24 = MakeWavFormat(2, 96000, 24);
  const WavFormat stereo32 = MakeWavFormat(2, 96000, 32);
  std::vector<uint8_t> buf(1024);
  for (int at = 0; at < 14; ++at) {
    std::vector<int64_t> v24(14, 1000), v32(14, -70000);
    v24[at] = at % 2 ? -123457 : 123457;
    v32[at] = at % 2 ? -2147483647 - 1 : 1234567891;
    DataFile f(PackLe(v24, 3));
    EXPECT_EQ(PeakSearch(f.fd, mono24, 0, 42, buf.data(), 512, false), 123457 / 256.0) << at;
    EXPECT_EQ(PeakSearch(f.fd, stereo24, 0, 42, buf.data(), 12, false), 123457 / 256.0) << at;
    DataFile g(PackLe(v32, 4));
    // The lowest 32-bit value counts as full scale.
    const double want = at % 2 ? 2147483647 / 65536.0 : 1234567891 / 65536.0;
    EXPECT_EQ(PeakSearch(g.fd, stereo32, 0, 56, buf.data(), 512, false), want) << at;
  }
  // A range without the loud sample.
  DataFile h(PackLe({-9, 7, 123457, 2}, 3));
  EXPECT_EQ(PeakSearch(h.fd, mono24, 3, 3, buf.data(), 512, false), 7 / 256.0);
}

TEST(LevelAnalysis, AverageAndRmsTakeTheLouderChannel) {
  // Left 100, -300; right silent.
  DataFile f(test::Pcm16({100, 0, -300, 0}));
  std::vector<uint8_t> buf(64);
  // The left channel averages (100 + 300) / 2 = 200, and its mean square is (10000 + 90000) / 2 =
  // 50000. The last case plans 4 frames for 16 bytes but finds 2, so it gives 400 / 4 = 100.
  EXPECT_DOUBLE_EQ(LevelSearch(f.fd, kStereo16, 0, 8, buf.data(), 4, false, false), 200.0);
  EXPECT_DOUBLE_EQ(LevelSearch(f.fd, kStereo16, 0, 8, buf.data(), 4, true, false),
                   std::sqrt(50000.0));
  // Empty range: no frame to divide by.
  EXPECT_EQ(LevelSearch(f.fd, kStereo16, 0, 2, buf.data(), 4, false, false), 0.0);
  // A read that ends early still divides by the planned frame count.
  EXPECT_DOUBLE_EQ(LevelSearch(f.fd, kStereo16, 0, 16, buf.data(), 64, false, false), 100.0);
}

TEST(LevelAnalysis, FoldingKeepsLongSumsExact) {
  // 100000 frames of 30000: the running sum passes the fold limit many times.
  std::vector<int16_t> s(100000, 30000);
  DataFile f(test::Pcm16(s));
  std::vector<uint8_t> buf(4096 + 1024);
  // The plain sum is 3e9, more than a signed 32-bit integer holds, and the sum of squares below is
  // 9e13.
  double avg = LevelSearch(f.fd, kMono16, 0, 200000, buf.data(), 4096, false, false);
  EXPECT_NEAR(avg, 30000.0, 1e-6);
  double rms = LevelSearch(f.fd, kMono16, 0, 200000, buf.data(), 4096, true, false);
  EXPECT_NEAR(rms, 30000.0, 1e-6);
}

TEST(LevelAnalysis, ReportPrintsTheThreeLevels) {
  TempDir dir;
  std::string wav = test::BuildWav({.channels = 1, .rate = 44100, .bits = 16},
                                   test::Pcm16({-32768, 16384, 0, 0}));
  dir.Write("in.wav", wav);
  testing::internal::CaptureStderr();
  // The peak is limited to 32767, but the average and RMS take -32768 at its full magnitude.
  EXPECT_EQ(LevelReport(dir.File("in.wav"), 1024, kMono16, 44, 8), 1);
  std::string err = testing::internal::GetCapturedStderr();
  // Average (32768+16384)/4 = 12288 -> 20 log10(0.375); RMS sqrt((2^30+2^28)/4).
  EXPECT_EQ(test::FromCp932(err),
            "ピーク値取得中…ピーク値: 32767  (100.00 % , -0.000 dB)\n"
            "平均音量取得中…平均音量: -8.519 dB\n"
            "RMS 取得中…RMS: -5.051 dB\n");
}

TEST(LevelAnalysis, ReportOfSilenceAndMissingFile) {
  TempDir dir;
  dir.Write("in.wav", test::BuildWav({.channels = 1}, test::Pcm16({0, 0})));
  testing::internal::CaptureStderr();
  LevelReport(dir.File("in.wav"), 1024, kMono16, 44, 4);
  std::string err = test::FromCp932(testing::internal::GetCapturedStderr());
  EXPECT_NE(err.find("ピーク値: 0  ( 0.00 % ,  -inf dB)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("RMS:  -inf dB\n"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  EXPECT_EQ(LevelReport(dir.File("nope.wav"), 1024, kMono16, 44, 4), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), test::Cp932("ファイルをオープン出来ません\n"));
}

// 8-bit levels are in dB of their own full scale, as sox gives them: 96 is
// 20 log10(96 / 128) = -2.499 dB.
TEST(LevelAnalysis, EightBitLevelsAreOnTheirOwnScale) {
  TempDir dir;
  dir.Write("in.wav", test::BuildWav({.channels = 1, .rate = 8000, .bits = 8}, test::Pcm8({255, 0})));
  testing::internal::CaptureStderr();
  LevelReport(dir.File("in.wav"), 1024, kMono8, 44, 2);
  std::string err = test::FromCp932(testing::internal::GetCapturedStderr());
  EXPECT_NE(err.find("ピーク値: 127  (100.00 % , -0.068 dB)\n"), std::string::npos) << err;

  dir.Write("96.wav", test::BuildWav({.channels = 1, .rate = 8000, .bits = 8}, test::Pcm8({224, 128})));
  testing::internal::CaptureStderr();
  LevelReport(dir.File("96.wav"), 1024, kMono8, 44, 2);
  err = test::FromCp932(testing::internal::GetCapturedStderr());
  EXPECT_NE(err.find("ピーク値: 96  (75.59 % , -2.499 dB)\n"), std::string::npos) << err;
  // The mean of |96| and |0|: 48, -8.519 dB.
  EXPECT_NE(err.find("平均音量: -8.519 dB\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace sondrix
