#include "filters/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/block_view.h"
#include "filters/mdct.h"
#include "filters/spectral.h"
#include "support/noise.h"
#include "support/stage_ring.h"

namespace sondrix {
namespace {

using test::Noise;

double Basis(uint32_t n, uint32_t i, uint32_t k) {
  return std::cos(2.0 * M_PI / n * (i + 0.5 + n / 4.0) * (k + 0.5));
}

TEST(KbdWindow, FourPointsByHandAndPowerComplementary) {
  std::vector<double> w(4);
  KbdWindow(w.data(), 4, 4.5);
  // Terms I0(4.5 pi sqrt(1 - (i - 1)^2)) for i = 0, 1, 2: 1, I0(4.5 pi), 1.
  const double mid = BesselI0(4.5 * M_PI);
  const double s = 2.0 + mid;
  EXPECT_NEAR(w[0], std::sqrt(1.0 / s), 1e-15);
  EXPECT_NEAR(w[1], std::sqrt((1.0 + mid) / s), 1e-15);
  EXPECT_EQ(w[3], w[0]);
  EXPECT_EQ(w[2], w[1]);

  std::vector<double> big(2048);
  KbdWindow(big.data(), 2048, 4.5);
  for (uint32_t i = 0; i < 1024; ++i) {
    ASSERT_NEAR(big[i] * big[i] + big[i + 1024] * big[i + 1024], 1.0, 1e-12) << i;
    ASSERT_EQ(big[i], big[2047 - i]);
  }
}

TEST(Mdct, ForwardAndInverseMatchTheirDefinitions) {
  for (uint32_t n : {16u, 64u, 2048u}) {
    MdctPlan plan = MakeMdctPlan(n);
    const std::vector<double> x = Noise(n, 1000.0, n);
    std::vector<double> X(n / 2), y(n);
    MdctForward(plan, x.data(), X.data(), n);
    double worst = 0.0;
    for (uint32_t k = 0; k < n / 2; ++k) {
      double want = 0.0;
      for (uint32_t i = 0; i < n; ++i) want += x[i] * Basis(n, i, k);
      want *= std::sqrt(static_cast<double>(n)) / 4.0;
      worst = std::max(worst, std::fabs(X[k] - want));
    }
    EXPECT_LT(worst, 1e-8 * std::sqrt(n) * 1000.0) << "forward n=" << n;

    MdctInverse(plan, X.data(), y.data(), n);
    worst = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
      double want = 0.0;
      for (uint32_t k = 0; k < n / 2; ++k) want += X[k] * Basis(n, i, k);
      want *= 8.0 / std::pow(static_cast<double>(n), 1.5);
      worst = std::max(worst, std::fabs(y[i] - want));
    }
    EXPECT_LT(worst, 1e-9 * 1000.0) << "inverse n=" << n;
  }
}

TEST(Mdct, WindowedOverlapAddGivesHalfTheInput) {
  const uint32_t n = 256, m = n / 2;
  MdctPlan plan = MakeMdctPlan(n);
  std::vector<double> w(n);
  KbdWindow(w.data(), n, 4.5);
  const std::vector<double> x = Noise(8 * m, 5000.0, 11);
  std::vector<double> out(x.size() + n, 0.0), frame(n), X(m);
  for (size_t start = 0; start + n <= x.size(); start += m) {
    for (uint32_t i = 0; i < n; ++i) frame[i] = x[start + i] * w[i];
    MdctForward(plan, frame.data(), X.data(), n);
    MdctInverse(plan, X.data(), frame.data(), n);
    for (uint32_t i = 0; i < n; ++i) out[start + i] += frame[i] * w[i];
  }
  // Everything covered by two frames.
  for (size_t i = m; i < x.size() - m; ++i) ASSERT_NEAR(out[i], 0.5 * x[i], 1e-9) << i;
}

class TransformBlock : public testing::Test {
 protected:
  // One channel through the stage at offset 0, as the engine runs it, with a
  // state of its own.
  static std::vector<double> Run(const std::vector<double>& x, uint32_t d, uint32_t n,
                                 double a, double l, int32_t type = kTfMdct) {
    TransformState st;
    TransformSetup(st, n, 2, type);
    TransformReset(st);
    return test::RunStageRing(x, d, nullptr, [&](test::StageRing& r, uint32_t count, int p) {
      TransformFilterBlock(st, BlockView{r.buffer.data(), static_cast<uint32_t>(p), count, d}, 0, n, a, l, 1.0, 1, type);
      return count;
    });
  }
};

TEST_F(TransformBlock, UnchangedSpectrumComesOutAtHalfLevelAfterTheFirstHalfFrame) {
  const uint32_t n = 256, m = 128;
  const std::vector<double> x = Noise(5000, 8000.0, 5);
  const std::vector<double> y = Run(x, 1024, n, 10.0, 1.0);
  ASSERT_EQ(y.size(), x.size());
  // The first frame starts from a zero overlap store: its first half adds
  // nothing to the samples it covers.
  for (uint32_t i = 0; i < m; ++i) ASSERT_NEAR(y[i], x[i], 1e-9) << i;
  for (size_t i = m; i < 4096; ++i) ASSERT_NEAR(y[i], 0.5 * x[i], 1e-9) << i;
  // The block structure does not show (full blocks are whole frames).
  EXPECT_EQ(Run(x, 4096, n, 10.0, 1.0), y);
  EXPECT_EQ(Run(x, 2048, n, 10.0, 1.0), y);
}

TEST_F(TransformBlock, ThresholdShrinksOnlyTheUpperBand) {
  // A loud tone in the lower half of the band, a faint one in the upper half.
  // With l = 0.5 and a threshold far above the faint tone's coefficients
  // only the loud one is left, at half level.
  const uint32_t n = 512;
  std::vector<double> low(16384), x(16384);
  for (size_t i = 0; i < x.size(); ++i) {
    low[i] = 10000.0 * std::sin(2 * M_PI * 0.05 * i);
    x[i] = low[i] + 30.0 * std::sin(2 * M_PI * 0.4 * i);
  }
  const std::vector<double> y = Run(x, 4096, n, 1000.0, 0.5);
  double worst = 0.0, faint_left = 0.0;
  for (size_t i = 1024; i < 12000; ++i) {
    worst = std::max(worst, std::fabs(y[i] - 0.5 * low[i]));
    faint_left = std::max(faint_left, std::fabs(y[i] - 0.5 * x[i]));
  }
  EXPECT_LT(worst, 1.0);
  EXPECT_GT(faint_left, 10.0);  // the faint tone was there to remove

  // The same threshold from coefficient 0 on eats into the loud tone too.
  const std::vector<double> all = Run(x, 4096, n, 1000.0, 0.0);
  double shrunk = 0.0;
  for (size_t i = 1024; i < 12000; ++i) shrunk = std::max(shrunk, std::fabs(all[i] - 0.5 * low[i]));
  EXPECT_GT(shrunk, 10.0);
}

TEST_F(TransformBlock, FftAndDwtTypesLeaveTheSamples) {
  const std::vector<double> x = Noise(3000, 8000.0, 9);
  EXPECT_EQ(Run(x, 1024, 256, 10.0, 0.0, kTfFft), x);
  EXPECT_EQ(Run(x, 1024, 256, 10.0, 0.0, kTfDwt), x);
}

}  // namespace
}  // namespace sondrix
