/*
 * Checks the exact text ShowProgress prints, character by character, for made-up byte counts and
 * formats. Most cases fill a Line and pass it to Show, which makes the call and returns the
 * captured text; the last test calls ShowProgress directly because its input and output sample
 * sizes differ. Expected strings holding Japanese go through Cp932 first, since the output is
 * compared in that encoding. No state is shared between the tests.
 */
#include "wav/progress.h"

#include <gtest/gtest.h>

#include "support/capture.h"
#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix {
namespace {

// The defaults describe a plain run: no countdown, no saturation report, equal rates. A case sets
// only what it is about.
struct Line {
  bool countdown = false, saturation = false, mix = false;
  uint64_t done = 0, countdown_total = 0, total = 0;
  double ratio = 1.0;
  uint32_t sat = 0;
  double volume = 1.0, min_gain = 100.0;
};

std::string Show(const WavFormat& f, const Line& l, const std::string& file = "", bool size = false) {
  test::FdCapture err;
  // A mix-down's input frames are twice the output's.
  const WavFormat input = l.mix ? MakeWavFormat(2 * f.nChannels, f.nSamplesPerSec, f.wBitsPerSample) : f;
  ShowProgress(f, file, size, l.countdown, l.saturation, input, l.done, l.countdown_total, l.total,
               l.ratio, l.sat, l.volume, l.min_gain);
  return err.Stop();
}

TEST(ShowProgress, OutputLine) {
  const WavFormat stereo = MakeWavFormat(2, 44100, 16);  // 176400 bytes a second
  struct Case {
    Line line;
    std::string expected;
  };
  Line base;
  // 786432 bytes are 768 k and 0.75 M, 4.46 s at 176400 bytes a second and 44.58 % of the total.
  // Fractions are cut, not rounded, hence 0 M, 4 s and 44 %.
  base.done = 786432;
  base.total = 1764000;
  Line mix = base;
  mix.mix = true;
  mix.total = 3528001;  // halved in integers: 1764000
  Line rsmp = base;
  rsmp.ratio = 44100.0 / 48000.0;  // 786432 / 1620675 -> 48.52 %
  Line zero = base;
  zero.total = 0;
  Line wide = base;
  wide.done = 5ull << 30;  // past what 32 bits hold
  wide.total = 6ull << 30;
  Line sat = base;
  sat.saturation = true;
  sat.sat = 5;
  sat.volume = 2.0;
  // The suggested -vol is 0.9 of volume times gain: 2.0 * 0.819175 * 0.9 = 1.474515.
  sat.min_gain = 0.819175;
  Line sat_off = sat;
  // The count stays at 5, so the flag alone decides whether the report appears.
  sat_off.saturation = false;
  const Case cases[] = {
      {base, "\routput 768 k (0 M)[4 s][44 %]  "},
      {mix, "\routput 768 k (0 M)[4 s][44 %]  "},
      {rsmp, "\routput 768 k (0 M)[4 s][48 %]  "},
      {zero, "\routput 768 k (0 M)[4 s][0 %]  "},
      {wide, "\routput 5242880 k (5120 M)[30434 s][83 %]  "},
      {sat, "\routput 768 k (0 M)[4 s][44 %]  飽和回数 5 回 (-vol: 1.474515)"},
      {sat_off, "\routput 768 k (0 M)[4 s][44 %]  "},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(stereo, c.line), test::Cp932(c.expected)) << c.expected;
}

TEST(ShowProgress, CountdownShowsOnlyTheRemainingPercent) {
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  Line l;
  l.countdown = true;
  // Set to show that the countdown leaves the saturation report out even with a count.
  l.saturation = true;
  l.sat = 3;
  l.done = 441000;
  l.countdown_total = 1764000;
  EXPECT_EQ(Show(f, l), test::Cp932("\rのこり 75    "));
  l.mix = true;  // 441000 of 882000
  EXPECT_EQ(Show(f, l), test::Cp932("\rのこり 50    "));
  // Halved for the mix-down this total becomes 0, which must print 0 and not be divided by.
  l.countdown_total = 1;  // nothing left to count down from
  EXPECT_EQ(Show(f, l), test::Cp932("\rのこり 0    "));
}

TEST(ShowProgress, SizeOfTheFileThePipeCommandWrites) {
  test::TempDir dir;
  dir.Write("enc.mp3", std::string(3000000, 'm'));
  const WavFormat f = MakeWavFormat(1, 22050, 16);
  Line l;
  l.done = 44100;
  l.total = 441000;
  EXPECT_EQ(Show(f, l, dir.File("enc.mp3"), true),
            "\routput 43 k (0 M)[1 s][10 %]  file 2929 k (2 M)  ");
  // A file that does not exist drops only the file part of the line.
  EXPECT_EQ(Show(f, l, dir.File("missing.mp3"), true), "\routput 43 k (0 M)[1 s][10 %]  ");
  EXPECT_EQ(Show(f, l, dir.File("enc.mp3"), false), "\routput 43 k (0 M)[1 s][10 %]  ");
}

}  // namespace
}  // namespace sondrix

namespace sondrix {
namespace {

// With -bits the output's frames take other bytes than the input's: the
// percent is of the same frames (1764000 input bytes of 16-bit stereo are
// 2646000 of 24-bit, of which 786432 are 29 %).
TEST(ShowProgress, PercentOfTheSameFramesInAnotherSampleFormat) {
  test::FdCapture err;
  ShowProgress(MakeWavFormat(2, 44100, 24), "", false, false, false, MakeWavFormat(2, 44100, 16), 786432, 0,
               1764000, 1.0, 0, 1.0, 100.0);
  EXPECT_EQ(err.Stop(), "\routput 768 k (0 M)[2 s][29 %]  ");
}

}  // namespace
}  // namespace sondrix
