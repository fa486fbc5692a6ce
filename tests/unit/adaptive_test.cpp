#include "filters/adaptive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/stage_reports.h"
#include "filters/block_view.h"
#include "platform/message.h"
#include "support/cli_runner.h"
#include "support/messages.h"
#include "support/noise.h"
#include "support/stage_ring.h"

namespace sondrix {
namespace {

using test::Noise;

// I0 by its series, twenty terms.
double SeriesI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int i = 1; i <= 19; ++i) {
    term *= (x / 2) / i;
    sum += term * term;
  }
  return sum;
}

TEST(AdaptiveStepWindow, KaiserShapeScaledByTapsAndFullScalePower) {
  const double beta = 0.1102 * (150 - 8.7);
  const double i0b = SeriesI0(beta);
  struct Case { uint32_t bits; double s; } cases[] = {{16, 1073741824.0}, {8, 16384.0}};
  for (const auto& tc : cases) {
    std::vector<double> mu(7);
    AdaptiveStepWindow(mu.data(), 7, 150, tc.bits);
    const double inv = 1.0 / (7.0 * tc.s);
    EXPECT_NEAR(mu[3] / inv, 1.0, 1e-12) << tc.bits;
    EXPECT_NEAR(mu[0] / inv * i0b, 1.0, 1e-12) << tc.bits;
    EXPECT_NEAR(mu[6] / inv * i0b, 1.0, 1e-12) << tc.bits;
    // Tap 1: distance -2 from the centre, 2k/(n-1) = -2/3.
    EXPECT_NEAR(mu[1] / inv * i0b / SeriesI0(beta * std::sqrt(1.0 - 4.0 / 9.0)), 1.0, 1e-12);
    EXPECT_EQ(mu[1], mu[5]);
    EXPECT_EQ(mu[2], mu[4]);
  }
}

// Straight from the update rule, on a plain array: sample t (t >= n + D)
// becomes x[t] - sum c[k] x[t - n - D + k], then c[k] += mu[k] w[k] e.
std::vector<double> PlainLms(const std::vector<double>& x, uint32_t n, uint32_t late,
                             const std::vector<double>& mu) {
  std::vector<double> y = x, c(n, 0.0);
  for (size_t t = n + late; t < x.size(); ++t) {
    double pred = 0.0;
    for (uint32_t k = 0; k < n; ++k) pred += x[t - n - late + k] * c[k];
    const double e = x[t] - pred;
    y[t] = e;
    for (uint32_t k = 0; k < n; ++k) c[k] += mu[k] * x[t - n - late + k] * e;
  }
  return y;
}

// Runs the stage as the engine does, with the reference kept on every fill.
std::vector<double> ThroughRing(const std::vector<double>& x, uint32_t d, uint32_t n,
                                uint32_t late, const std::vector<double>& mu,
                                std::vector<Complex>* coefficients_out = nullptr) {
  std::vector<double> ref(2 * d, 0.0);
  std::vector<Complex> c(n, Complex{0.0, 0.0});
  auto out = test::RunStageRing(
      x, d,
      [&](test::StageRing& r, uint32_t count, int k) {
        for (uint32_t i = 0; i < d; ++i) ref[k * d + i] = 0.0;
        for (uint32_t i = 0; i < count; ++i) ref[k * d + i] = r.buffer[k * d + i];
      },
      [&](test::StageRing& r, uint32_t count, int p) {
        AdaptiveFilterBlock(BlockView{r.buffer.data(), static_cast<uint32_t>(p), count, d}, ref.data(), c.data(), n, mu.data(), late, 0);
        return count;
      });
  if (coefficients_out) *coefficients_out = c;
  return out;
}

TEST(AdaptiveFilterBlock, FirstUpdatesFromZeroCoefficients) {
  // n = 5, D = 1: the first sample changed is position 6, predicted from
  // positions 0..4; with zero coefficients it stays x[6], and coefficient k
  // becomes mu[k] x[k] x[6]. Position 7 is then predicted from 1..5 with them.
  const uint32_t d = 16, n = 5;
  const std::vector<double> mu = {1e-5, 2e-5, 3e-5, 2e-5, 1e-5};
  std::vector<double> buf(2 * d, 0.0), ref(2 * d, 0.0);
  for (uint32_t i = 0; i < 2 * d; ++i) buf[i] = ref[i] = 10.0 * (i + 1);
  std::vector<Complex> c(n, Complex{0.0, 0.0});
  AdaptiveFilterBlock(BlockView{buf.data(), 0, d, d}, ref.data(), c.data(), n, mu.data(), 1, 0);
  EXPECT_EQ(buf[5], 60.0);
  EXPECT_EQ(buf[6], 70.0);
  double pred = 0.0;
  for (uint32_t k = 0; k < n; ++k) pred += mu[k] * (10.0 * (k + 1)) * 70.0 * (10.0 * (k + 2));
  EXPECT_NEAR(buf[7], 80.0 - pred, 1e-9);
  EXPECT_LT(80.0 - pred, 79.0);
  for (uint32_t k = 0; k < n; ++k) EXPECT_EQ(c[k].im, 0.0);
  // The last target of the block lies in the other slot: position 15 + 6.
  EXPECT_NE(buf[21], 220.0);
  EXPECT_EQ(buf[22], 230.0);
}

TEST(AdaptiveFilterBlock, MatchesThePlainUpdateAtEveryBlockSize) {
  // Noise plus a tone, long enough for several blocks and a partial last one.
  const uint32_t n = 31, late = 40;
  std::vector<double> x = Noise(9000 + 77, 3000.0, 3);
  for (size_t i = 0; i < x.size(); ++i) x[i] += 8000.0 * std::sin(0.05 * i);
  std::vector<double> mu(n);
  AdaptiveStepWindow(mu.data(), n, 150, 16);
  for (auto& m : mu) m *= 20.0;  // adapt quickly (and stably) so the coefficients matter
  const std::vector<double> want = PlainLms(x, n, late, mu);
  const std::vector<double> at1024 = ThroughRing(x, 1024, n, late, mu);
  ASSERT_EQ(at1024.size(), x.size());
  double err = 0.0, change = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    err = std::max(err, std::fabs(at1024[i] - want[i]));
    change = std::max(change, std::fabs(x[i] - want[i]));
  }
  EXPECT_LT(err, 1e-6);
  EXPECT_GT(change, 1000.0);  // the filter did act
  ASSERT_FALSE(std::isnan(err));
  // Block structure never shows: the same samples, bit for bit.
  EXPECT_EQ(ThroughRing(x, 4096, n, late, mu), at1024);
  EXPECT_EQ(ThroughRing(x, 16384, n, late, mu), at1024);
}

TEST(AdaptiveFilterBlock, RemovesASteadyTonePassesNoise) {
  const uint32_t n = 127, late = 2048, d = 16384;
  std::vector<double> mu(n);
  AdaptiveStepWindow(mu.data(), n, 150, 16);
  auto rms = [](const std::vector<double>& v, size_t from) {
    double s = 0.0;
    for (size_t i = from; i < v.size(); ++i) s += v[i] * v[i];
    return std::sqrt(s / (v.size() - from));
  };
  std::vector<double> tone(5 * 44100);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 10000.0 * std::sin(2 * M_PI * 1000.0 * i / 44100.0);
  const std::vector<double> tone_out = ThroughRing(tone, d, n, late, mu);
  const size_t tail = tone.size() - 44100;
  EXPECT_LT(rms(tone_out, tail), 0.01 * rms(tone, tail));

  const std::vector<double> noise = Noise(5 * 44100, 10000.0, 7);
  const std::vector<double> noise_out = ThroughRing(noise, d, n, late, mu);
  EXPECT_NEAR(rms(noise_out, tail) / rms(noise, tail), 1.0, 0.05);
}

TEST(WriteAdaptiveResponse, OnePairPerOutputChannel) {
  const test::Utf8Messages utf8;
  std::vector<Complex> left(5, Complex{0.0, 0.0}), right(5, Complex{0.0, 0.0});
  left[0].re = 0.5;
  right[0].re = -0.25;
  struct Case { uint32_t channels; std::vector<std::string> files; } cases[] = {
      {2, {"adpimpulse-l.txt", "adpchara-l.txt", "adpimpulse-r.txt", "adpchara-r.txt"}},
      {1, {"adpimpulse.txt", "adpchara.txt"}}};
  for (const auto& tc : cases) {
    test::TempDir dir;
    testing::internal::CaptureStderr();
    PutOutResponse(AdaptiveResponse(dir.path() + "/", left.data(), right.data(), 5,
                          MakeWavFormat(tc.channels, 8000, 16)));
    const std::string err = testing::internal::GetCapturedStderr();
    for (const auto& f : tc.files) EXPECT_TRUE(dir.Exists(f)) << f;
    EXPECT_EQ(dir.Exists("adpimpulse.txt"), tc.channels == 1);
    const std::string first = tc.channels == 2 ? "adpimpulse-l.txt" : "adpimpulse.txt";
    EXPECT_EQ(dir.Read(first).substr(0, 14), "   0 0.500000\n");
    if (tc.channels == 2) {
      EXPECT_EQ(dir.Read("adpimpulse-r.txt").substr(0, 15), "   0 -0.250000\n");
    }
    // 0 dB at every frequency for a single tap of 0.5 is -6.02 dB.
    EXPECT_EQ(dir.Read(tc.files[1]).substr(0, 16), "    0 -6.020600\n");
    const std::string tail = "適応フィルタ特性を出力しました\n";
    ASSERT_GE(err.size(), tail.size());
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
  }
}

}  // namespace
}  // namespace sondrix
