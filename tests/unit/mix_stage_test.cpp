#include "engine/mix_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/cli_runner.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

// A mixing file of another rate comes in at the run's rate: a 1 kHz tone
// of 48 kHz mixed into a 44.1 kHz run is that tone sampled at 44.1 kHz,
// for round(N * 44100 / 48000) frames, read in blocks of any length and
// again from the start after a step back.
TEST(MixStage, AFileOfAnotherRateIsConvertedToTheRunsRate) {
  test::TempDir dir;
  const uint32_t frames = 4800;
  dir.Write("m.wav", test::BuildWav({.channels = 2, .rate = 48000},
                                    test::Pcm16(test::Sine16(1000.0, 10000.0, 48000, frames, 2))));
  const WavFormat run = MakeWavFormat(2, 44100, 16);
  MixStage mix;
  ASSERT_FALSE(mix.Open(dir.File("m.wav"), run, 4096));
  EXPECT_EQ(mix.ConvertedFrom(), 48000u);
  const uint32_t length = 4410;  // round(4800 * 44100 / 48000)
  std::vector<double> c0(length + 100, 0.0), c1(length + 100, 0.0);
  int64_t at = mix.Start();
  std::string error;
  for (uint32_t first = 0; first < c0.size(); first += 1000) {
    const uint32_t n = std::min<uint32_t>(1000, static_cast<uint32_t>(c0.size()) - first);
    ASSERT_TRUE(mix.Block(&at, c0.data(), c1.data(), first, n, 0.0, 1.0, run, error));
  }
  EXPECT_EQ(at, length);
  // Away from the ends (where the tone starts and stops), within the
  // 16-bit rounding of the file and the converter's pass band.
  double worst = 0.0;
  for (uint32_t j = 200; j < length - 200; ++j) {
    const double expected = 10000.0 * std::sin(2.0 * M_PI * 1000.0 * j / 44100.0);
    worst = std::max({worst, std::fabs(c0[j] - expected), std::fabs(c1[j] - expected)});
  }
  EXPECT_LT(worst, 1.0);
  for (uint32_t j = length; j < c0.size(); ++j) ASSERT_EQ(c0[j], 0.0) << "past the stream: as it was";

  // A step back (a split's rewind) gives the same frames as the first time.
  std::vector<double> again(600, 0.0), unused(600, 0.0);
  at = 1234;
  ASSERT_TRUE(mix.Block(&at, again.data(), unused.data(), 0, 600, 0.0, 1.0, run, error));
  for (uint32_t j = 0; j < 600; ++j) ASSERT_EQ(again[j], c0[1234 + j]) << j;
  EXPECT_EQ(at, 1834);
}

TEST(MixStage, AFileOfTheRunsRateIsMixedAsItIs) {
  test::TempDir dir;
  dir.Write("m.wav", test::BuildWav({.channels = 1, .rate = 8000}, test::Pcm16({100, -200, 300})));
  const WavFormat run = MakeWavFormat(1, 8000, 16);
  MixStage mix;
  ASSERT_FALSE(mix.Open(dir.File("m.wav"), run, 64));
  EXPECT_EQ(mix.ConvertedFrom(), 0u);
  std::vector<double> c0(4, 10.0), c1(4, 0.0);
  int64_t at = mix.Start();
  std::string error;
  ASSERT_TRUE(mix.Block(&at, c0.data(), c1.data(), 0, 4, 0.5, 2.0, run, error));
  EXPECT_EQ(c0, (std::vector<double>{205, -395, 605, 10}));
}

}  // namespace
}  // namespace sondrix
