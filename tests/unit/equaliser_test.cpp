/*
 * Checks the equaliser from its band levels to the filtered signal. BuildEqualiserSpectrum spreads
 * the levels over frequency bins, DesignEqualiser turns that spectrum into windowed coefficients,
 * and FirFilterBlock applies them inside a ring of samples. The first tests look at the bins by
 * themselves, the later ones build on them and compare the design with a directly computed
 * transform, a measured gain and the response files.
 */
#include "filters/equaliser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "engine/stage_reports.h"
#include "filters/block_view.h"
#include "filters/fir.h"
#include "platform/message.h"
#include "support/block_ring.h"
#include "support/cli_runner.h"
#include "support/messages.h"
#include "support/noise.h"

namespace sondrix {
namespace {

using test::Noise;

// Distinct levels so that every bin tells which band wrote it.
std::vector<double> Levels(int bands) {
  // The size stays 18 however few bands are asked for; the levels beyond them are 0. Neighbouring
  // bands differ by 1 dB, far more than the 1e-12 used to recognise a gain.
  std::vector<double> levels(18);
  for (int j = 0; j < bands; ++j) levels[j] = -12.0 + j;
  return levels;
}

// Band index of every bin below the middle, from the gain written there.
std::vector<int> BandOfBins(uint32_t n, int bands, bool logAxis) {
  const std::vector<double> levels = Levels(bands);
  std::vector<Complex> h(n);
  BuildEqualiserSpectrum(h.data(), n, bands, levels.data(), logAxis);
  // The middle bin of an odd length: 31 for n = 63. Bins 0 to 30 have their mirror in 62 down to
  // 32.
  const uint32_t m = (n - 1) / 2;
  std::vector<int> owner;
  for (uint32_t i = 0; i < m; ++i) {
    // The gain is written to both parts of the complex value, so either part identifies the band.
    EXPECT_EQ(h[i].re, h[i].im) << i;
    EXPECT_EQ(h[i].re, h[n - 1 - i].re) << "mirror of " << i;
    EXPECT_EQ(h[i].im, h[n - 1 - i].im) << "mirror of " << i;
    // Stays -1 if no band's gain is found, which makes a gap in the spectrum fail the comparison
    // with the expected runs.
    int band = -1;
    for (int j = 0; j < bands; ++j)
      if (std::abs(h[i].re - std::pow(10.0, 0.05 * levels[j])) < 1e-12) band = j;
    owner.push_back(band);
  }
  // The middle bin belongs to no band and takes the value of the bin below it.
  EXPECT_EQ(h[m].re, h[m - 1].re);
  EXPECT_EQ(h[m].im, h[m - 1].im);
  return owner;
}

// Expands pairs of band and count: {{0, 2}, {1, 1}} becomes 0, 0, 1.
std::vector<int> Runs(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> owner;
  for (auto [band, count] : runs) owner.insert(owner.end(), count, band);
  return owner;
}

// The width W is the whole quotient plus one: 31 / 3 gives 10, so W = 11, and 31 / 10 gives 3, so
// W = 4.
TEST(BuildEqualiserSpectrum, LinearAxisBins) {
  // M = 31, W = 11: bands 0 and 1 take 0..21, band 2 the rest up to 30.
  EXPECT_EQ(BandOfBins(63, 3, false), Runs({{0, 11}, {1, 11}, {2, 9}}));
  // W = 4: bands 8 and 9 start beyond bin 30 and write nothing.
  EXPECT_EQ(BandOfBins(63, 10, false), Runs({{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 3}}));
  EXPECT_EQ(BandOfBins(3, 1, false), Runs({{0, 1}}));
  // An exact quotient (15 / 15) still gets the extra bin: W = 2.
  EXPECT_EQ(BandOfBins(31, 15, false), Runs({{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 1}}));
}

// Each run is the distance between two band ends: band 2 goes from 3 to 5 and gets two bins. For
// the last band log10(1) is 0, which puts its end at the middle.
TEST(BuildEqualiserSpectrum, LogAxisBins) {
  // Band ends 31 - trunc(31 log10(10 - j) / log10 11): 2, 3, 5, 6, 8, 11, 14, 17, 23, and 31.
  EXPECT_EQ(BandOfBins(63, 10, true),
            Runs({{0, 2}, {1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 3}, {6, 3}, {7, 3}, {8, 6}, {9, 8}}));
  // A single band is the last band and ends at the middle.
  EXPECT_EQ(BandOfBins(63, 1, true), Runs({{0, 31}}));
}

TEST(BuildEqualiserSpectrum, GainsAndNoBands) {
  // With 7 bins the middle is 3 and W = 2, so bin 2 is the first of the second band. 12 dB is a
  // factor of 10^0.6 = 3.981.
  const double levels[2] = {0.0, 12.0};
  std::vector<Complex> h(7);
  BuildEqualiserSpectrum(h.data(), 7, 2, levels, false);
  EXPECT_EQ(h[0].re, 1.0);
  EXPECT_NEAR(h[2].re, 3.981, 1e-3);
  // The array still holds the gains from above, so this also shows that a call without bands
  // overwrites every bin.
  BuildEqualiserSpectrum(h.data(), 7, 0, levels, false);
  for (const Complex& v : h) EXPECT_TRUE(v.re == 1.0 && v.im == 1.0);
  BuildEqualiserSpectrum(h.data(), 7, 0, levels, true);
  for (const Complex& v : h) EXPECT_TRUE(v.re == 1.0 && v.im == 1.0);
}

TEST(DesignEqualiser, LengthChecksInOrder) {
  const std::vector<double> levels = Levels(10);
  std::vector<Complex> c(1100);
  struct Case { uint32_t n; const char* message; };
  // 0 is both even and too short, and the message about odd lengths wins: that check comes first.
  for (const Case& k : {Case{64, "フィルタ長は奇数にして下さい\n"}, Case{0, "フィルタ長は奇数にして下さい\n"},
                        Case{1025, "フィルタ長を短くして下さい\n"}, Case{1, "フィルタ長を長くして下さい\n"}}) {
    DesignError error = DesignError::kNone;
    EXPECT_EQ(DesignEqualiser(c.data(), k.n, 10, levels.data(), false, error), 0);
    EXPECT_EQ(std::string(DesignErrorText(error)), k.message) << k.n;
  }
}

// The coefficients from the textbook inverse DFT of the band spectrum and a
// Kaiser window of beta 15.57126 (the design ignores -db).
TEST(DesignEqualiser, CoefficientsAreTheWindowedInverseTransform) {
  for (bool logAxis : {false, true}) {
    const uint32_t n = 127, m = 63;
    const std::vector<double> levels = Levels(10);
    std::vector<Complex> h(n);
    BuildEqualiserSpectrum(h.data(), n, 10, levels.data(), logAxis);
    std::vector<Complex> c(n + 64);
    DesignError error = DesignError::kNone;
    ASSERT_EQ(DesignEqualiser(c.data(), n, 10, levels.data(), logAxis, error), 1);
    const double beta = 15.57126;
    for (uint32_t i = 0; i <= m; ++i) {
      std::complex<double> sum = 0.0;
      // The product k * i is reduced modulo n because a full turn changes nothing and a small
      // angle keeps its precision.
      for (uint32_t k = 0; k < n; ++k)
        sum += std::complex<double>(h[k].re, h[k].im) * std::polar(1.0, 2 * M_PI * double(k * i % n) / n);
      // Runs from 0 at the middle to exactly 1 at the edge (2 * 63 / 126), so the root below never
      // sees a negative number.
      const double t = 2.0 * i / (n - 1);
      const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1 - t * t)) / std::cyl_bessel_i(0.0, beta);
      const double expected = sum.real() / n * w;
      // The relative part covers the large coefficients; the small absolute part is for those
      // close to zero.
      EXPECT_NEAR(c[m + i].re, expected, 2e-6 * std::abs(expected) + 1e-12) << i;
      // The two halves must be equal to the last bit, not just close.
      EXPECT_EQ(c[m - i].re, c[m + i].re);
      EXPECT_EQ(c[m + i].im, 0.0);
    }
  }
}

TEST(DesignEqualiser, NoBandsGiveAPassThroughSet) {
  std::vector<Complex> c(127);
  DesignError error = DesignError::kNone;
  // The levels pointer may be null because with no bands there is no level to read. A spectrum of
  // ones transforms into a single 1 at the middle, index 63.
  ASSERT_EQ(DesignEqualiser(c.data(), 127, 0, nullptr, false, error), 1);
  EXPECT_NEAR(c[63].re, 1.0, 1e-12);
  for (uint32_t i = 0; i < 127; ++i)
    if (i != 63) {
      EXPECT_NEAR(c[i].re, 0.0, 1e-12) << i;
    }
}

TEST(Equaliser, MeasuredResponseAndBlockSizes) {
  const std::vector<double> levels = {12, -12, 6, 0, -6, 3, -3, 9, -9, 0};
  std::vector<Complex> eq(127);
  DesignError error = DesignError::kNone;
  ASSERT_EQ(DesignEqualiser(eq.data(), 127, 10, levels.data(), true, error), 1);
  const double fs = 44100;
  for (double f : {100.0, 700.0, 3000.0, 9000.0, 18000.0}) {
    const auto stage = [&](double* r, uint32_t count, uint32_t s, uint32_t d) {
      FirFilterBlock(BlockView{r, static_cast<uint32_t>(s), count, d}, eq.data(), 127, 0);
    };
    const double measured = test::MeasuredGain(stage, f, fs, 3, 4096);
    EXPECT_NEAR(measured, ResponseMagnitude(eq.data(), 127, f, fs), 1e-9) << f;
  }
  // The equaliser runs ahead of a 63-tap FIR filter by its length.
  std::vector<Complex> fir(63);
  ASSERT_EQ(DesignFir(kFirLowPass, fir.data(), 63, fs, 150, 0, 8000, error), 1);
  // The length is odd, so for all three block sizes the signal ends inside a block.
  const std::vector<double> x = Noise(600007, 20000.0, 9);
  std::vector<double> first;
  for (uint32_t d : {1024u, 16384u, 262144u}) {
    const auto y = test::RunThroughRing(x, d, [&](double* r, uint32_t count, uint32_t s, uint32_t dd) {
      // Both filters work on the same samples in place. The FIR filter needs equalised samples
      // beyond its own block, so the equaliser goes first and 63 further.
      FirFilterBlock(BlockView{r, static_cast<uint32_t>(s), count, dd}, eq.data(), 127, 63);
      FirFilterBlock(BlockView{r, static_cast<uint32_t>(s), count, dd}, fir.data(), 63, 0);
    });
    if (first.empty()) first = y;
    // Compared bit for bit with the first block size: where a block ends must not influence even
    // the rounding.
    EXPECT_EQ(y, first) << d;
  }
}

TEST(WriteEqResponse, FilesAndMessages) {
  test::TempDir dir;
  std::vector<Complex> c(63);
  DesignError error = DesignError::kNone;
  const std::vector<double> levels = Levels(3);
  ASSERT_EQ(DesignEqualiser(c.data(), 63, 3, levels.data(), false, error), 1);
  std::string text;
  {
    test::CaptureMessages capture;
    PutOutResponse(EqResponse(ResponsePrefix(dir.path() + "/"), c.data(), 63, MakeWavFormat(2, 48000, 16)));
    text = capture.Text();
  }
  // The directory is passed with a slash at its end, and the message shows a second one after it.
  EXPECT_EQ(text, "\n\n" + dir.path() + "//eqimpulse.txt にインパルス応答値を出力しました\n" + dir.path() +
                      "//eqchara.txt にフィルタ特性を出力しました\nイコライザ特性を出力しました\n");
  std::istringstream impulse(dir.Read("eqimpulse.txt")), chara(dir.Read("eqchara.txt"));
  int lines = 0, k = 0;
  double v = 0;
  for (std::string line; std::getline(impulse, line); ++lines) {
    // Both fields must be read before k is used as an index below.
    ASSERT_EQ(std::sscanf(line.c_str(), "%4d %lf", &k, &v), 2);
    EXPECT_EQ(k, lines);
    EXPECT_NEAR(v, c[k].re, 1e-6);
  }
  EXPECT_EQ(lines, 63);
  lines = 0;
  for (std::string line; std::getline(chara, line);) ++lines;
  // 480 lines up to 23950 Hz means steps of 50 Hz, ending before half the rate, 24000 Hz.
  EXPECT_EQ(lines, 480);  // 0 .. 23950 Hz
}

}  // namespace
}  // namespace sondrix
