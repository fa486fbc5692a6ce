#include "levels/info_format.h"

#include <gtest/gtest.h>

#include <string>

#include "support/encoding.h"
#include "support/wave_header_reading.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

std::string Block(InfoTopic& topic) {
  testing::internal::CaptureStderr();
  topic.PrintBlock();
  return test::FromCp932(testing::internal::GetCapturedStderr());
}

// 20 log10(0.5) = -6.021, 20 log10(0.25) = -12.041; the RMS of +-0.5 is 0.5.
TEST(InfoFormat, ChannelLevelsAreEachChannelsOwn) {
  auto topic = MakeChannelLevelsTopic(MakeWavFormat(2, 96000, 24));
  const double first[] = {0.5, -0.25, -0.5, 0.25};
  const double second[] = {0.5, 0.0};
  topic->Add(first, 2);
  topic->Add(second, 1);
  // Right: squares 0.0625 + 0.0625 + 0 over 3 frames.
  EXPECT_EQ(Block(*topic),
            "\nチャンネル別レベル\n"
            "ピーク 左 -> -6.021 dBFS\n"
            "ピーク 右 -> -12.041 dBFS\n"
            "RMS 左 -> -6.021 dBFS\n"
            "RMS 右 -> -13.802 dBFS\n");

  auto silent = MakeChannelLevelsTopic(MakeWavFormat(1, 8000, 8));
  const double zeros[] = {0.0, 0.0};
  silent->Add(zeros, 2);
  EXPECT_EQ(Block(*silent), "\nチャンネル別レベル\nピーク -> -inf dBFS\nRMS -> -inf dBFS\n");
}

// The header as it stated the format: an extensible 20 in 24 bits, a float
// file, an RF64 one.
TEST(InfoFormat, FormatBlockTellsHowTheHeaderStatedIt) {
  struct Case {
    std::string bytes;
    std::string block;
    uint32_t data_size;
  };
  std::string rf64 = test::BuildWav({.format_tag = 3, .channels = 1, .bits = 32}, std::string(8, '\0'));
  rf64.replace(0, 4, "RF64");
  // A ds64 chunk in front of the format: its data size, 4 of the 8 bytes
  // there, is the one that counts.
  rf64.insert(12, std::string("ds64\x1c\0\0\0", 8) + std::string(8, '\0') +
                      std::string("\x04\0\0\0\0\0\0\0", 8) + std::string(12, '\0'));
  test::SetLe32(rf64, 76, 0xFFFFFFFFu);  // the data size is the ds64 one
  const Case cases[] = {
      {test::BuildWav(test::ExtensibleSpec(2, 24, 20), std::string(12, '\0')),
       "\nフォーマット\nサンプル形式 -> 24 bit 整数\nコンテナ -> RIFF\n"
       "フォーマットタグ -> 0xFFFE WAVE_FORMAT_EXTENSIBLE (PCM)\n有効ビット -> 20 bit\n"
       "チャンネルマスク -> 0x00000003\n",
       12},
      {rf64, "\nフォーマット\nサンプル形式 -> 32 bit 浮動小数点\nコンテナ -> RF64\n"
             "フォーマットタグ -> 0x0003 IEEE float\n",
       4},
  };
  for (const Case& c : cases) {
    test::ParsedHeader r = test::ParseHeader(c.bytes, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.data_size, c.data_size);
    auto topic = MakeFormatTopic(r.format, r.details);
    EXPECT_EQ(Block(*topic), c.block);
  }
}

}  // namespace
}  // namespace sondrix
