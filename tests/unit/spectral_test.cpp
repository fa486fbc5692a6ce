/*
 * Checks the Fourier transforms, ResponseMagnitude and the Kaiser window functions against results
 * worked out another way: a direct sum in std::complex, std::cyl_bessel_i, or figures small enough
 * to do by hand. FftRun, DftForward and DftInverse overwrite the array they are given, so each
 * test takes its reference values or copies before the call. Random input comes from fixed seeds,
 * which lets a failure be repeated.
 */
#include "filters/spectral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace sondrix {
namespace {

using Cd = std::complex<double>;

// Reference transform written with std::complex, X[k] = sum x[n] e^(sign 2 pi i kn/N).
std::vector<Cd> Reference(const std::vector<Complex>& x, double sign) {
  const size_t n = x.size();
  std::vector<Cd> out(n);
  for (size_t k = 0; k < n; ++k) {
    Cd sum = 0.0;
    // Reducing k * i modulo n keeps the angle within one turn, so large indices cost no precision:
    // for n = 8, k = 3, i = 7 the product 21 becomes 5, or 5/8 of a turn.
    for (size_t i = 0; i < n; ++i)
      sum += Cd(x[i].re, x[i].im) * std::polar(1.0, sign * 2.0 * M_PI * double(k * i % n) / double(n));
    out[k] = sum;
  }
  return out;
}

std::vector<Complex> RandomData(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1000.0, 1000.0);
  std::vector<Complex> x(n);
  // Braces evaluate left to right, so the real part always takes the first draw and the imaginary
  // part the second.
  for (auto& v : x) v = Complex{dist(gen), dist(gen)};
  return x;
}

TEST(Fft, MatchesTheDefiningSumForSeveralSizes) {
  for (uint32_t n : {4u, 8u, 64u, 1024u}) {
    std::vector<Complex> x = RandomData(n, n);
    const std::vector<Cd> expected = Reference(x, -1.0);
    const FftTables tables = MakeFftTables(n);
    FftRun(tables, x.data(), n);
    for (uint32_t k = 0; k < n; ++k) {
      // The tolerance grows with n because the sums do: parts of up to 1000 can add up to about
      // 1000 * n.
      ASSERT_NEAR(x[k].re, expected[k].real(), 1e-8 * n) << "n=" << n << " k=" << k;
      ASSERT_NEAR(x[k].im, expected[k].imag(), 1e-8 * n) << "n=" << n << " k=" << k;
    }
  }
}

TEST(Fft, TinySizesAndTables) {
  const FftTables t1 = MakeFftTables(1);
  EXPECT_EQ(t1.nStages, 0u);
  Complex one[1] = {{3.5, -2.0}};
  FftRun(t1, one, 1);
  EXPECT_EQ(one[0].re, 3.5);
  EXPECT_EQ(one[0].im, -2.0);

  const FftTables t2 = MakeFftTables(2);
  EXPECT_EQ(t2.nStages, 1u);
  // Two points reduce to sum and difference: 1 + 5 = 6 and 2 - 7 = -5, then 1 - 5 = -4 and 2 + 7 =
  // 9. Small integers are exact in a double, so equality can be demanded.
  Complex two[2] = {{1.0, 2.0}, {5.0, -7.0}};
  FftRun(t2, two, 2);
  EXPECT_EQ(two[0].re, 6.0);
  EXPECT_EQ(two[0].im, -5.0);
  EXPECT_EQ(two[1].re, -4.0);
  EXPECT_EQ(two[1].im, 9.0);

  // Stage k of a 16-point set holds cos/sin(2 pi j / 2^k) at k*8 + j.
  const FftTables t = MakeFftTables(16);
  EXPECT_EQ(t.nStages, 4u);
  for (uint32_t k = 1; k <= 4; ++k)
    for (uint32_t j = 0; j < 8; ++j) {
      EXPECT_NEAR(t.cosTable[k * 8 + j], std::cos(2.0 * M_PI * j / (1 << k)), 1e-15);
      EXPECT_NEAR(t.sinTable[k * 8 + j], std::sin(2.0 * M_PI * j / (1 << k)), 1e-15);
    }
}

TEST(Dft, ForwardMatchesTheDefiningSumAndInverseRestoresRealParts) {
  // 7 and 63 are not powers of two, unlike every size given to the FFT above.
  for (uint32_t n : {1u, 2u, 7u, 63u, 128u}) {
    std::vector<Complex> x = RandomData(n, 100 + n);
    const std::vector<Complex> original = x;
    const std::vector<Cd> expected = Reference(x, -1.0);
    DftForward(x.data(), n);
    for (uint32_t k = 0; k < n; ++k) {
      ASSERT_NEAR(x[k].re, expected[k].real(), 1e-8 * n) << n;
      ASSERT_NEAR(x[k].im, expected[k].imag(), 1e-8 * n) << n;
    }
    // Inverse of the spectrum: real parts are (1/N) Re sum X[k] e^(+2 pi i kn/N).
    std::vector<Complex> spectrum = x;
    // Reference applies no 1/N factor, hence the division by n in the comparison below.
    const std::vector<Cd> back = Reference(spectrum, +1.0);
    DftInverse(x.data(), n);
    for (uint32_t i = 0; i < n; ++i) {
      ASSERT_NEAR(x[i].re, back[i].real() / n, 1e-9) << n;
      ASSERT_NEAR(x[i].re, original[i].re, 1e-8) << n;
    }
  }
}

TEST(ResponseMagnitude, SingleUnitCoefficientAndGeneralSet) {
  const Complex unit[1] = {{1.0, 0.0}};
  for (double f : {0.0, 50.0, 1000.0, 22049.0}) EXPECT_DOUBLE_EQ(ResponseMagnitude(unit, 1, f, 44100.0), 1.0);

  const std::vector<Complex> h = {{0.25, 0.0}, {0.5, 0.0}, {-0.125, 0.3}, {0.0625, 0.0}};
  for (double f : {0.0, 440.0, 5000.0, 11025.0, 20000.0}) {
    const double w = 2.0 * M_PI * f / 44100.0;
    Cd sum = 0.0;
    for (size_t k = 0; k < h.size(); ++k) sum += Cd(h[k].re, h[k].im) * std::polar(1.0, -w * double(k));
    EXPECT_NEAR(ResponseMagnitude(h.data(), 4, f, 44100.0), std::abs(sum), 1e-14) << f;
  }
}

TEST(BesselI0, ValuesAndTheTwentyTermSeries) {
  EXPECT_EQ(BesselI0(0.0), 1.0);
  for (double x : {0.5, 1.0, 2.5, 4.0, 8.0}) EXPECT_NEAR(BesselI0(x) / std::cyl_bessel_i(0.0, x), 1.0, 1e-13) << x;
  // At the 150 dB beta the series is cut off visibly: the omitted terms
  // i = 20, 21, ... account exactly for the gap to the true value.
  const double x = 15.57126;
  double tail = 0.0;
  double term = 1.0;
  // After step i, term is (x/2)^i / i!, and its square is the i-th term of the I0 series.
  for (int i = 1; i < 60; ++i) {
    term *= (x / 2.0) / i;
    if (i >= 20) tail += term * term;
  }
  const double exact = std::cyl_bessel_i(0.0, x);
  // The gap must stand well clear of rounding error, or the ratio checked next would mean nothing.
  EXPECT_GT(tail / exact, 1e-7);
  EXPECT_NEAR((exact - BesselI0(x)) / tail, 1.0, 1e-5);
}

TEST(KaiserBeta, Ranges) {
  struct Case { uint32_t a; double beta; };
  const Case cases[] = {
      {0, 0.0},
      {21, 0.0},
      {22, 0.5842 + 0.0788},
      {50, 0.5842 * std::pow(29.0, 0.4) + 0.0788 * 29.0},
      {51, 0.1102 * 42.3},
      {150, 15.57126},
  };
  for (const Case& c : cases) EXPECT_NEAR(KaiserBeta(c.a), c.beta, 1e-12) << c.a;
  // The linear coefficient is 0.0788 (0.07886 would give 0.00174 more at 50 dB).
  EXPECT_NEAR(KaiserBeta(50), 4.53177, 1e-5);
}

TEST(KaiserTap, CentreAndEnds) {
  const double beta = KaiserBeta(60);
  const double i0 = BesselI0(beta);
  EXPECT_DOUBLE_EQ(KaiserTap(2.0, 0, 11, beta, i0), 2.0);
  // With 11 taps the ends lie at offset 5, where the root is zero and I0(0) = 1 leaves 1 / i0.
  // Offset 3 below gives (3/5)^2 = 0.36.
  EXPECT_NEAR(KaiserTap(1.0, 5, 11, beta, i0), 1.0 / i0, 1e-18);
  EXPECT_NEAR(KaiserTap(1.0, -5, 11, beta, i0), 1.0 / i0, 1e-18);
  EXPECT_NEAR(KaiserTap(1.0, 3, 11, beta, i0), std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - 0.36)) / i0, 1e-12);
}

}  // namespace
}  // namespace sondrix
