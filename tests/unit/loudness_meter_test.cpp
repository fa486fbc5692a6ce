/*
 * Checks the loudness meter and the look-ahead true-peak level on signals whose loudness, range or
 * peak can be worked out by hand, and against libebur128 where it is found. Sines and Programme
 * build interleaved samples with full scale at 1.0; Measure feeds them in chunks to a fresh meter
 * and returns it, so the figures are read only after the whole signal has gone in. The look-ahead
 * test compares frame by frame instead, with TruePeakMeter as its yardstick.
 */
#include "levels/loudness_meter.h"
#include "levels/true_peak_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "support/reference_loudness.h"

namespace sondrix {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Stereo 1 kHz sine sections at 48 kHz: {seconds, dBFS sample peak}.
struct Section {
  double seconds;
  double dbfs;
};

// Both channels carry the same sine. Its RMS is 3 dB under its peak and the second channel adds 3
// dB back, so a section at -23 dBFS should read about -23 LUFS.
std::vector<double> Sines(const std::vector<Section>& sections, uint32_t rate = 48000,
                          double freq = 1000.0) {
  std::vector<double> out;
  size_t n = 0;
  for (const Section& s : sections) {
    const double amp = std::pow(10.0, s.dbfs / 20.0);
    const size_t frames = static_cast<size_t>(std::llround(s.seconds * rate));
    // n runs on across sections while i restarts, so the phase is continuous and a level change
    // adds no jump of phase.
    for (size_t i = 0; i < frames; ++i, ++n) {
      const double v = amp * std::sin(2.0 * kPi * freq * n / rate);
      out.push_back(v);
      out.push_back(v);
    }
  }
  return out;
}

LoudnessMeter Measure(const std::vector<double>& samples, unsigned channels, uint32_t rate,
                      uint32_t chunk = 4096) {
  LoudnessMeter m(rate, channels);
  for (size_t at = 0; at < samples.size(); at += static_cast<size_t>(chunk) * channels) {
    // at counts samples and left counts frames. One second of stereo at 48000 goes in as 11 chunks
    // of 4096 frames and a last one of 2944.
    const size_t left = (samples.size() - at) / channels;
    m.Add(samples.data() + at, static_cast<uint32_t>(left < chunk ? left : chunk));
  }
  return m;
}

TEST(LoudnessMeter, KWeightingAt48kHzIsThePublishedFilter) {
  const KWeighting k = KWeightingAt(48000);
  EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-12);
  EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-12);
  EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-12);
  EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-12);
  EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-12);
  // The high-pass numerator is whole numbers, so it is compared exactly. It is a double zero at 0
  // Hz, which keeps a constant offset out of the loudness.
  EXPECT_EQ(k.highpass.b0, 1.0);
  EXPECT_EQ(k.highpass.b1, -2.0);
  EXPECT_EQ(k.highpass.b2, 1.0);
  EXPECT_NEAR(k.highpass.a1, -1.99004745483398, 1e-12);
  EXPECT_NEAR(k.highpass.a2, 0.99007225036621, 1e-12);
}

// EBU Tech 3341 minimum requirements, cases 1 to 5.
TEST(LoudnessMeter, IntegratedLoudnessOfTech3341Signals) {
  const struct {
    std::vector<Section> sections;
    double lufs;
  } cases[] = {
      {{{20, -23}}, -23.0},
      {{{20, -33}}, -33.0},
      {{{10, -36}, {60, -23}, {10, -36}}, -23.0},
      {{{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}, -23.0},
      {{{20, -26}, {20.1, -20}, {20, -26}}, -23.0},
  };
  // In the third case the -36 parts fall under the relative gate: the ungated mean is about -24.2,
  // the gate 10 LU lower. In the fourth, -72 is already under the absolute gate of -70. The last
  // has no gated part and averages by power: 40 s at -26 and 20.1 s at -20 give -23.0.
  for (const auto& c : cases) {
    const LoudnessMeter m = Measure(Sines(c.sections), 2, 48000);
    EXPECT_NEAR(m.Integrated(), c.lufs, 0.1) << c.sections.size() << " sections";
    EXPECT_TRUE(m.Measurable());
  }
}

// EBU Tech 3342 minimum requirements, cases 1 to 4.
TEST(LoudnessMeter, LoudnessRangeOfTech3342Signals) {
  const struct {
    std::vector<Section> sections;
    double lu;
  } cases[] = {
      {{{20, -20}, {20, -30}}, 10.0},
      {{{20, -20}, {20, -15}}, 5.0},
      {{{20, -40}, {20, -20}}, 20.0},
      {{{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}, 15.0},
  };
  // In the last case the -50 parts must drop out: the mean is about -26.7 and the range gate lies
  // 20 LU under it, which leaves -35 to -20, or 15 LU.
  for (const auto& c : cases) {
    EXPECT_NEAR(Measure(Sines(c.sections), 2, 48000).Range(), c.lu, 1.0) << c.sections[0].dbfs;
  }
}

TEST(LoudnessMeter, MaximaOfMomentaryAndShortTerm) {
  // 5 s at -30 then 1 s at -20: the momentary maximum is the loud second's,
  // the short-term one mixes a third of it with the quiet part.
  const LoudnessMeter m = Measure(Sines({{5, -30}, {1, -20}}), 2, 48000);
  EXPECT_NEAR(m.MaxMomentary(), -20.0, 0.1);
  // Levels are averaged as powers, over a 3 s window: (2 * 0.001 + 0.01) / 3 = 0.004, about -24.0.
  const double mix = 10 * std::log10((2 * std::pow(10, -3.0) + std::pow(10, -2.0)) / 3);
  EXPECT_NEAR(m.MaxShortTerm(), mix, 0.1);
  // Under 400 ms there is no block at all.
  const LoudnessMeter shorter = Measure(Sines({{0.35, -10}}), 2, 48000);
  EXPECT_FALSE(shorter.Measurable());
  EXPECT_TRUE(std::isinf(shorter.MaxMomentary()));
  EXPECT_EQ(shorter.Range(), 0.0);
}

TEST(LoudnessMeter, SilenceAndBlocksUnderTheAbsoluteGateAreNotMeasurable) {
  std::vector<double> silence(2 * 48000 * 5, 0.0);
  EXPECT_FALSE(Measure(silence, 2, 48000).Measurable());
  // Here blocks do exist, but at about -75 LUFS each is under the gate of -70.
  EXPECT_FALSE(Measure(Sines({{5, -75}}), 2, 48000).Measurable());
}

TEST(LoudnessMeter, TruePeakOfAQuarterRateSineAt45Degrees) {
  // Samples at 45, 135, ... degrees: each is 0.707 of the peak between them.
  for (uint32_t rate : {48000u, 44100u, 8000u}) {
    std::vector<double> s;
    const double amp = 0.5;
    for (int i = 0; i < static_cast<int>(rate); ++i) s.push_back(amp * std::sin(kPi / 4 + i * kPi / 2));
    const LoudnessMeter m = Measure(s, 1, rate);
    // Measured against the largest sample, so a meter that only looked at samples would give 0 dB
    // and fail; the true peak is 3.01 dB higher.
    const double above = 20 * std::log10(m.TruePeak(0) / (amp * std::sqrt(0.5)));
    EXPECT_GT(above, 3.01 - 0.4) << rate;
    EXPECT_LT(above, 3.01 + 0.2) << rate;
  }
}

// Noise with a slowly varying level, tones, bursts: stereo and mono, at
// several rates and chunk sizes.
std::vector<double> Programme(unsigned channels, uint32_t rate, double seconds, unsigned seed) {
  // A fixed seed repeats the signal, but the standard leaves the algorithm of normal_distribution
  // open, so compare with a reference run on the same samples, not with stored figures.
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> out;
  const size_t frames = static_cast<size_t>(seconds * rate);
  double lp = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The level swings between 0.05 and 0.25 over 7.3 s, and in the last second of every four it
    // stays at 0.06 or less, which gives the gates and the range something to act on.
    const double level = 0.05 + 0.2 * (0.5 + 0.5 * std::sin(2 * kPi * t / 7.3)) *
                                     (std::fmod(t, 4.0) < 3.0 ? 1.0 : 0.05);
    lp = 0.7 * lp + 0.3 * noise(rng);
    for (unsigned c = 0; c < channels; ++c) {
      // The noise is common to the channels and the tone differs, so swapped channels would show
      // in the per-channel peaks.
      const double tone = 0.1 * std::sin(2 * kPi * (c ? 3150.0 : 440.0) * t);
      out.push_back(std::clamp(level * lp + tone * level, -1.0, 1.0));
    }
  }
  return out;
}

TEST(LoudnessMeter, AgreesWithLibebur128) {
  if (!test::ReferenceAvailable()) GTEST_SKIP() << "libebur128 not found";
  const struct {
    unsigned channels;
    uint32_t rate;
    double seconds;
    uint32_t chunk;
  } cases[] = {{2, 48000, 40, 4096}, {1, 48000, 25, 1000}, {2, 44100, 33, 777},
               {2, 11025, 30, 4096}, {1, 8000, 20, 64},   {2, 22050, 12, 100000}};
  unsigned seed = 1;
  for (const auto& c : cases) {
    const std::vector<double> s = Programme(c.channels, c.rate, c.seconds, seed++);
    const LoudnessMeter m = Measure(s, c.channels, c.rate, c.chunk);
    const test::ReferenceLoudness ref = test::ReferenceMeasure(s, c.channels, c.rate);
    EXPECT_NEAR(m.Integrated(), ref.integrated, 0.05) << c.rate;
    EXPECT_NEAR(m.Range(), ref.range, 0.05) << c.rate;
    for (unsigned ch = 0; ch < c.channels; ++ch)
      EXPECT_NEAR(20 * std::log10(m.TruePeak(ch)), 20 * std::log10(ref.true_peak[ch]), 0.1) << c.rate;
  }
  // The Tech 3341 and 3342 signals too.
  for (const auto& sections : {std::vector<Section>{{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}},
                               std::vector<Section>{{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}}) {
    const std::vector<double> s = Sines(sections);
    const LoudnessMeter m = Measure(s, 2, 48000);
    const test::ReferenceLoudness ref = test::ReferenceMeasure(s, 2, 48000);
    EXPECT_NEAR(m.Integrated(), ref.integrated, 0.05);
    EXPECT_NEAR(m.Range(), ref.range, 0.05);
  }
}

// The limiter's true-peak level: its largest value over a signal is the
// meter's true peak, each frame's level comes Delay() frames late, and with
// a floor the levels above it are the exact ones while the rest stay under it.
TEST(TruePeakAhead, LevelsAreTheMetersAndExactAboveTheFloor) {
  for (uint32_t rate : {48000u, 8000u, 96000u}) {
    const std::vector<double> s = Programme(2, rate, 2.0, 11);
    TruePeakAhead exact(rate, 2), floored(rate, 2);
    TruePeakMeter left(rate), right(rate);
    // The last argument is the stride: each meter reads every second sample, the right one
    // starting at index 1.
    left.Add(s.data(), static_cast<uint32_t>(s.size() / 2), 2);
    right.Add(s.data() + 1, static_cast<uint32_t>(s.size() / 2), 2);
    const double below = 0.6 * std::max(left.Peak(), right.Peak());
    double most = 0.0;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
      const double e = exact.Feed(s[i], s[i + 1], 0.0);
      const double f = floored.Feed(s[i], s[i + 1], below);
      most = std::max(most, e);
      // A level equal to the floor belongs to the other branch, where only the bound is promised
      // and not the value.
      if (e > below) {
        ASSERT_EQ(f, e) << rate << " frame " << i / 2;
      } else {
        ASSERT_LE(f, below) << rate << " frame " << i / 2;
      }
    }
    EXPECT_NEAR(most, std::max(left.Peak(), right.Peak()), 1e-12) << rate;
  }
  // A lone sample comes out Delay() frames later.
  TruePeakAhead a(48000, 1);
  // The comparison runs only if 3 + Delay() is below 20, so a delay of more than 16 frames needs a
  // longer loop.
  for (int k = 0; k < 20; ++k) {
    const double level = a.Feed(k == 3 ? 0.5 : 0.0, 0.0, 0.0);
    if (k == 3 + a.Delay()) {
      EXPECT_EQ(level, 0.5);
    }
  }
}

}  // namespace
}  // namespace sondrix
