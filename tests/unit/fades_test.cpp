#include "levels/fades.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

using test::TempDir;

const WavFormat kMono16 = MakeWavFormat(1, 8, 16);  // 8 frames per second: tiny fades

// Data of a faded file (header of 44 bytes).
std::vector<int16_t> Faded(const TempDir& dir) {
  return test::Samples16(dir.Read("f.wav").substr(44));
}

TEST(Fades, InAndOutGainsFromByteOffsets) {
  TempDir dir;
  std::vector<int16_t> data(10, 1000);
  dir.Write("f.wav", test::BuildWav({.channels = 1, .rate = 8}, test::Pcm16(data)));
  testing::internal::CaptureStderr();
  // 4 frames in (8 bytes: gains 0, 1/4, 2/4, 3/4), 4 frames out (1, 3/4, 2/4, 1/4).
  ASSERT_EQ(ApplyFades(dir.File("f.wav"), 4, kMono16, 44, 20, 8, 8), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            test::Cp932("フェードイン 0 秒、フェードアウト 0 秒\n"
                        "フェードイン処理を開始します\nフェードアウト処理を開始します\n"));
  EXPECT_EQ(Faded(dir), (std::vector<int16_t>{0, 250, 500, 750, 1000, 1000, 1000, 750, 500, 250}));
}

TEST(Fades, OverlappingFadesMultiplyAndSilenceIsUntouched) {
  TempDir dir;
  // Two frames of head silence (value 7 marks them), 4 data frames, one tail frame.
  std::vector<int16_t> data{7, 7, -1000, -1000, -1000, -1000, 7};
  dir.Write("f.wav", test::BuildWav({.channels = 1, .rate = 8}, test::Pcm16(data)));
  testing::internal::CaptureStderr();
  ASSERT_EQ(ApplyFades(dir.File("f.wav"), 1024, kMono16, 48, 8, 8, 6), 1);
  testing::internal::GetCapturedStderr();
  // In: 0, 1/4, 2/4, 3/4; then out over the last 3 frames: 1, 2/3, 1/3 (truncated each time).
  EXPECT_EQ(Faded(dir), (std::vector<int16_t>{7, 7, 0, -250, -333, -250, 7}));
}

TEST(Fades, TooLongFadeIsDroppedAndMissingFileFails) {
  TempDir dir;
  std::vector<int16_t> data(4, 500);
  dir.Write("f.wav", test::BuildWav({.channels = 1, .rate = 8}, test::Pcm16(data)));
  std::string before = dir.Read("f.wav");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ApplyFades(dir.File("f.wav"), 1024, kMono16, 44, 8, 16, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            test::Cp932("フェードイン 1 秒、フェードアウト 0 秒\nフェードインの時間を短くして下さい\n"));
  EXPECT_EQ(dir.Read("f.wav"), before);

  testing::internal::CaptureStderr();
  EXPECT_EQ(ApplyFades(dir.File("none.wav"), 1024, kMono16, 44, 8, 4, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(test::Cp932("ファイルをオープン出来ません\n")),
            std::string::npos);
}

// The fade-out of data past 4 GB lies at its real end: in a sparse file
// whose last eight frames are 1000, the last four fall (1, 3/4, 2/4, 1/4)
// and the four before them keep their value.
TEST(Fades, FadeOutAtTheEndOfDataPastFourGigabytes) {
  TempDir dir;
  const uint64_t data = (uint64_t{1} << 32) + 16;
  dir.Write("f.wav", std::string(44, '\0'));
  std::filesystem::resize_file(dir.File("f.wav"), 44 + data);
  {
    std::fstream f(dir.File("f.wav"), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(44 + data - 16));
    f << test::Pcm16(std::vector<int16_t>(8, 1000));
  }
  testing::internal::CaptureStderr();
  ASSERT_EQ(ApplyFades(dir.File("f.wav"), 1024, kMono16, 44, data, 0, 8), 1);
  testing::internal::GetCapturedStderr();
  std::ifstream f(dir.File("f.wav"), std::ios::binary);
  f.seekg(static_cast<std::streamoff>(44 + data - 16));
  std::string tail(16, '\0');
  f.read(tail.data(), 16);
  EXPECT_EQ(test::Samples16(tail), (std::vector<int16_t>{1000, 1000, 1000, 1000, 1000, 750, 500, 250}));
  EXPECT_EQ(std::filesystem::file_size(dir.File("f.wav")), 44 + data);
}

}  // namespace
}  // namespace sondrix
