#include "levels/limiter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "wav/wav_format.h"

namespace sondrix {
namespace {

// F = 16 points (attack F/8 = 2 steps, hold F, release F), threshold 100.
constexpr uint32_t kF = 16;
constexpr double kT = 100.0;

TEST(Limiter, RestAttackHoldReleaseWithExactGains) {
  LimiterState state;
  uint32_t count = 0;
  EXPECT_EQ(LimiterStep(state, 50, kT, kF, &count), 1.0);
  EXPECT_EQ(count, 0u);
  // Trigger at 200: target 0.5, the first ramp step applies at once.
  EXPECT_EQ(LimiterStep(state, 200, kT, kF, &count), 0.75);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(LimiterStep(state, 0, kT, kF, &count), 0.5);
  EXPECT_EQ(state.nPhase, 2);
  for (uint32_t i = 0; i < kF; ++i) EXPECT_EQ(LimiterStep(state, 0, kT, kF, &count), 0.5) << i;
  EXPECT_EQ(state.nPhase, 3);
  EXPECT_EQ(state.dHeldPeak, kT);
  // Release: a straight line back to 1 in F steps of 0.5 / 16.
  for (uint32_t i = 1; i < kF; ++i) {
    double g = LimiterStep(state, 0, kT, kF, &count);
    EXPECT_NEAR(g, 0.5 + 0.03125 * i, 1e-12) << i;
  }
  EXPECT_EQ(LimiterStep(state, 0, kT, kF, &count), 1.0);
  EXPECT_EQ(state.nPhase, 0);
  EXPECT_EQ(count, 1u);
}

TEST(Limiter, HoldIsRenewedAndALouderPeakRetriggers) {
  LimiterState state;
  uint32_t count = 0;
  LimiterStep(state, 200, kT, kF, &count);
  LimiterStep(state, 0, kT, kF, &count);  // now holding at 0.5 with 16 steps
  // Above the threshold but below the held peak: the hold restarts at F + F/2.
  EXPECT_EQ(LimiterStep(state, 150, kT, kF, &count), 0.5);
  EXPECT_EQ(state.nCounter, 23u);
  // Louder than the held peak: a new attack toward 100/300, not counted.
  EXPECT_DOUBLE_EQ(LimiterStep(state, 300, kT, kF, &count), 0.5 - (0.5 - kT / 300) / 2);
  EXPECT_EQ(state.nPhase, 1);
  EXPECT_EQ(count, 1u);
  // During release anything above T (the held peak then) attacks again; the
  // gain is below the new target, so one step moves it up and on to hold.
  state = LimiterState();
  count = 0;
  LimiterStep(state, 200, kT, kF, &count);
  LimiterStep(state, 0, kT, kF, &count);
  for (uint32_t i = 0; i < kF + 1; ++i) LimiterStep(state, 0, kT, kF, &count);
  ASSERT_EQ(state.nPhase, 3);
  ASSERT_EQ(state.dGain, 0.53125);
  EXPECT_DOUBLE_EQ(LimiterStep(state, 101, kT, kF, &count), 0.53125 + (kT / 101 - 0.53125) / 2);
  EXPECT_EQ(state.nPhase, 2);
  EXPECT_EQ(state.dHeldPeak, 101.0);
  EXPECT_EQ(count, 1u);
}

TEST(Limiter, ZeroThresholdPullsEverySoundDown) {
  LimiterState state;
  uint32_t count = 0;
  LimiterStep(state, 1, 0.0, kF, &count);
  EXPECT_EQ(LimiterStep(state, 1, 0.0, kF, &count), 0.0);
}

TEST(GainFromPeak, FractionAndDecibels) {
  WavFormat f16 = MakeWavFormat(2, 44100, 16);
  WavFormat f8 = MakeWavFormat(1, 8000, 8);
  EXPECT_EQ(GainFromPeak(f16, 1, 1.0, 32767), 1.0);
  EXPECT_EQ(GainFromPeak(f16, 1, 0.5, 16383), 0.5 * 32767 / 16383);
  EXPECT_DOUBLE_EQ(GainFromPeak(f16, 2, -6.0, 1000), std::pow(10.0, -0.3) * 32.767);
  EXPECT_EQ(GainFromPeak(f8, 1, 1.0, 127), 1.0);
  EXPECT_TRUE(std::isinf(GainFromPeak(f16, 2, 0.0, 0)));
}

}  // namespace
}  // namespace sondrix
