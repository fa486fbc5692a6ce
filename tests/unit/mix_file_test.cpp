#include "wav/mix_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/stage_reports.h"
#include "support/capture.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

class MixFileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  MixFile mix;
  int64_t at = -1;

  std::string Make(const std::string& name, uint16_t channels, uint32_t rate, uint16_t bits,
                   const std::string& data) {
    test::WavSpec layout;
    layout.channels = channels;
    layout.rate = rate;
    layout.bits = bits;
    dir.Write(name, test::BuildWav(layout, data));
    return dir.File(name);
  }
  void Open(const std::string& name, const WavFormat& format, uint32_t block_size) {
    ASSERT_FALSE(mix.Open(name, format, block_size)) << name;
    at = mix.Start();
  }
  bool Block(double* c0, double* c1, uint32_t first, uint32_t frames, double l1, double l2,
             const WavFormat& format) {
    std::string error;
    return mix.Block(&at, c0, c1, first, frames, l1, l2, format, error);
  }
};

TEST_F(MixFileTest, RefusesAnotherFormatOrABadFile) {
  std::string stereo = Make("stereo.wav", 2, 44100, 16, test::Pcm16({1, 2}));
  std::string mono8 = Make("mono8.wav", 1, 44100, 8, test::Pcm8({1, 2}));
  dir.Write("text.wav", "not a wave file at all");
  using Kind = MixFileRefusal::Kind;
  struct Case {
    std::string name;
    WavFormat format;
    Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {stereo, MakeWavFormat(1, 44100, 16), Kind::kChannels, "フォーマットが異なります"},  // -mix output is mono
      {mono8, MakeWavFormat(2, 44100, 8), Kind::kChannels, "フォーマットが異なります"},
      {dir.File("text.wav"), MakeWavFormat(2, 44100, 16), Kind::kHeader,
       "識別子(RIFF)が見つかりません。WAVE ファイルではありません。\n"},
      {dir.File("missing.wav"), MakeWavFormat(2, 44100, 16), Kind::kHeader,
       "ファイルをオープン出来ません\n" + dir.File("missing.wav") + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    test::FdCapture err;
    const MixFileRefusal refusal = mix.Open(c.name, c.format, 4096);
    EXPECT_EQ(err.Stop(), "") << "the caller prints: " << c.message;
    EXPECT_EQ(refusal.kind, c.kind) << c.message;
    EXPECT_EQ(mix.Start(), -1) << c.message;
    test::FdCapture printed;
    PrintMixFileRefusal(refusal, c.name);
    EXPECT_EQ(printed.Stop(), test::Cp932(c.message)) << c.message;
  }
}

// Another sample format is converted to the run's scale: 8-bit values are
// 256 times as large at the 16-bit scale, a float file's 0.5 is 16384, and
// into an 8-bit run a 16-bit 512 is 2.
TEST_F(MixFileTest, AnotherSampleFormatIsConverted) {
  std::string mono8 = Make("m8.wav", 1, 44100, 8, test::Pcm8({129, 127}));
  std::string mono16 = Make("m16.wav", 1, 44100, 16, test::Pcm16({512, -1024}));
  const std::string float_bytes("\x00\x00\x00\x3f\x00\x00\x80\xbf", 8);  // 0.5, -1.0
  dir.Write("f.wav", test::BuildWav({.format_tag = 3, .channels = 1, .rate = 44100, .bits = 32}, float_bytes));
  struct Case {
    std::string name;
    WavFormat run;
    double first, second;
  };
  const Case cases[] = {
      {mono8, MakeWavFormat(1, 44100, 16), 256.0, -256.0},
      {mono16, MakeWavFormat(1, 44100, 8), 2.0, -4.0},
      {dir.File("f.wav"), MakeWavFormat(1, 44100, 24), 16384.0, -32768.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.name, c.run, 4096);
    double ch0[2] = {1.0, 1.0}, ch1[2] = {};
    ASSERT_TRUE(Block(ch0, ch1, 0, 2, 0.0, 1.0, c.run));
    EXPECT_EQ(ch0[0], c.first);
    EXPECT_EQ(ch0[1], c.second);
    mix.Close();
  }
}

// A file whose frames are wider than the run's takes more than its buffer
// for one block: every frame is still mixed, and the next block goes on
// from the frame after.
TEST_F(MixFileTest, AWiderFileMixesEveryFrameOfALongBlock) {
  std::string data;
  for (int i = 0; i < 400; ++i) {
    const float v = static_cast<float>(i) / 32768.0f;
    data.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  dir.Write("f.wav", test::BuildWav({.format_tag = 3, .channels = 1, .rate = 8000, .bits = 32}, data));
  const WavFormat run = MakeWavFormat(1, 8000, 16);
  Open(dir.File("f.wav"), run, 16);  // a buffer of 1040 bytes: 260 float frames
  std::vector<double> c0(300, 0.0), c1(300, 0.0);
  ASSERT_TRUE(Block(c0.data(), c1.data(), 0, 300, 0.0, 1.0, run));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(c0[i], i) << i;
  EXPECT_EQ(at, 300);
  c0.assign(300, -1.0);
  ASSERT_TRUE(Block(c0.data(), c1.data(), 0, 300, 0.0, 1.0, run));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(c0[i], 300 + i) << i;
  EXPECT_EQ(c0[100], -1.0);  // past the end: as it was
}

TEST_F(MixFileTest, MixesOverItsLengthAndLeavesTheRestUnchanged) {
  std::string name = Make("m.wav", 1, 22050, 16, test::Pcm16({100, -200, 300}));
  WavFormat f = MakeWavFormat(1, 22050, 16);
  Open(name, f, 16);
  // Two slots of 4 frames; the fill slot is slot 1.
  std::vector<double> c0(8, 10.0), c1(8, 7.0);
  ASSERT_TRUE(Block(c0.data(), c1.data(), 4, 2, 0.5, 2.0, f));
  EXPECT_EQ(c0, (std::vector<double>{10, 10, 10, 10, 205, -395, 10, 10}));
  EXPECT_EQ(c1, std::vector<double>(8, 7.0));  // mono: channel 1 untouched
  // The file is read straight on; past its end nothing changes (not even l1).
  ASSERT_TRUE(Block(c0.data(), c1.data(), 0, 4, 0.5, 2.0, f));
  EXPECT_EQ(c0, (std::vector<double>{605, 10, 10, 10, 205, -395, 10, 10}));
  ASSERT_TRUE(Block(c0.data(), c1.data(), 0, 4, 0.5, 2.0, f));
  EXPECT_EQ(c0[0], 605.0);
}

// A chunk after the data (a LIST or id3 chunk many writers put there) is no
// sound: the mixing ends with the data, also when read again from the start.
TEST_F(MixFileTest, AChunkAfterTheDataIsNotMixedIn) {
  test::WavSpec layout;
  layout.channels = 1;
  layout.rate = 8000;
  dir.Write("m.wav", test::BuildWav(layout, test::Pcm16({100, -200})) +
                         std::string("LIST\x04\0\0\0abcd", 12));
  WavFormat f = MakeWavFormat(1, 8000, 16);
  Open(dir.File("m.wav"), f, 64);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<double> c0(8, 1.0), c1(8, 1.0);
    ASSERT_TRUE(Block(c0.data(), c1.data(), 0, 8, 1.0, 1.0, f));
    EXPECT_EQ(c0, (std::vector<double>{101, -199, 1, 1, 1, 1, 1, 1})) << pass;
    at = mix.Start();
  }
}

// Each reader keeps its own place: a pass that reads on a copy of the
// position leaves the original where it was, and the original reads on
// from there, not from where the copy ended.
TEST_F(MixFileTest, ACopiedPositionLeavesTheOriginalInPlace) {
  std::string name = Make("m.wav", 1, 8000, 16, test::Pcm16({1, 2, 3, 4, 5, 6}));
  WavFormat f = MakeWavFormat(1, 8000, 16);
  Open(name, f, 64);
  std::vector<double> c0(2, 0.0), c1(2, 0.0);
  ASSERT_TRUE(Block(c0.data(), c1.data(), 0, 1, 1.0, 1.0, f));
  EXPECT_EQ(c0[0], 1.0);
  const int64_t kept = at;
  std::string error;
  int64_t copy = at;
  std::vector<double> t0(4, 0.0), t1(4, 0.0);
  ASSERT_TRUE(mix.Block(&copy, t0.data(), t1.data(), 0, 4, 1.0, 1.0, f, error));
  EXPECT_EQ(t0, (std::vector<double>{2, 3, 4, 5}));
  EXPECT_EQ(at, kept);
  EXPECT_EQ(copy, kept + 4);  // frames
  c0.assign(2, 0.0);
  ASSERT_TRUE(Block(c0.data(), c1.data(), 0, 2, 1.0, 1.0, f));
  EXPECT_EQ(c0, (std::vector<double>{2, 3}));
}

TEST_F(MixFileTest, EightBitStereoAndATrailingPartialFrame) {
  std::string data = test::Pcm8({138, 108, 0, 255});
  data += '\x01';  // half a frame: not mixed
  std::string name = Make("m8.wav", 2, 8000, 8, data);
  WavFormat f = MakeWavFormat(2, 8000, 8);
  Open(name, f, 64);
  std::vector<double> c0(6, 1.0), c1(6, 1.0);
  ASSERT_TRUE(Block(c0.data(), c1.data(), 0, 3, 1.0, 1.0, f));
  EXPECT_EQ(c0, (std::vector<double>{11, -127, 1, 1, 1, 1}));
  EXPECT_EQ(c1, (std::vector<double>{-19, 128, 1, 1, 1, 1}));
}

TEST_F(MixFileTest, NothingHappensWithoutAnOpenFile) {
  std::vector<double> c0(4, 3.0), c1(4, 3.0);
  EXPECT_TRUE(Block(c0.data(), c1.data(), 0, 4, 0.0, 5.0, MakeWavFormat(2, 8000, 16)));
  EXPECT_EQ(c0, std::vector<double>(4, 3.0));
}

}  // namespace
}  // namespace sondrix
