#include "filters/transition_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/stage_reports.h"
#include "filters/equaliser.h"
#include "filters/fir.h"
#include "filters/spectral.h"

namespace sondrix {
namespace {

std::vector<Complex> Design(int type, uint32_t n, double fs, uint32_t db, uint32_t lo, uint32_t hi) {
  std::vector<Complex> c(n);
  DesignError error = DesignError::kNone;
  EXPECT_EQ(DesignFir(type, c.data(), n, fs, db, lo, hi, error), 1) << DesignErrorText(error);
  return c;
}

double Db(double magnitude) { return 20.0 * std::log10(magnitude); }

// The width a designed low-pass really takes, from the last frequency below
// the cut-off where the pass band is still within the ripple of the
// attenuation to the first above it from which the stop band stays below it
// (both with 6 dB to spare: Kaiser's relation is an estimate), on a 1 Hz grid.
double MeasuredTransition(uint32_t n, uint32_t db, double fs, uint32_t cutoff) {
  const std::vector<Complex> c = Design(kFirLowPass, n, fs, db, 0, cutoff);
  const double ripple = 2.0 * std::pow(10.0, -0.05 * db);
  double pass = 0.0;
  for (double f = 0.0; f < cutoff; f += 1.0) {
    if (std::fabs(ResponseMagnitude(c.data(), n, f, fs) - 1.0) > ripple) break;
    pass = f;
  }
  double stop = fs / 2;
  for (double f = fs / 2; f > cutoff; f -= 1.0) {
    if (ResponseMagnitude(c.data(), n, f, fs) > ripple) break;
    stop = f;
  }
  return stop - pass;
}

TEST(KaiserTransitionWidth, MatchesTheMeasuredResponseOfTheDesign) {
  struct Case {
    uint32_t n, db;
  } cases[] = {{63, 150}, {127, 150}, {63, 80}, {255, 60}, {101, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " taps, " + std::to_string(c.db) + " dB");
    const double estimate = KaiserTransitionWidth(c.n, c.db, 44100.0);
    EXPECT_NEAR(MeasuredTransition(c.n, c.db, 44100.0, 11025), estimate, 0.1 * estimate);
  }
  // 63 taps at 150 dB: 142.05 / (2.285 x 2 pi x 62) of the rate.
  EXPECT_NEAR(KaiserTransitionWidth(63, 150, 44100.0), 7037.6, 0.1);
}

// The length the report offers for -hpf 300 at 44.1 kHz reaches the stop band
// at 0 Hz; the default length does not come near it.
TEST(KaiserTransitionWidth, OfferedLengthReachesTheHighPassStopBand) {
  const double fit = WidestFittingTransition(FirEdges(kFirHighPass, 0, 300), 22050.0);
  EXPECT_EQ(fit, 600.0);
  const uint32_t n = SmallestFittingLength(63, 150, 44100.0, [&](uint32_t) { return fit; });
  EXPECT_EQ(n, 729u);  // 142.05 x 44100 / (14.357 x 600) = 727.2 taps apart
  std::vector<Complex> offered = Design(kFirHighPass, n, 44100.0, 150, 0, 300);
  std::vector<Complex> shorter = Design(kFirHighPass, 63, 44100.0, 150, 0, 300);
  EXPECT_LT(Db(ResponseMagnitude(offered.data(), n, 0.0, 44100.0)), -135.0);
  EXPECT_NEAR(Db(ResponseMagnitude(shorter.data(), 63, 20.0, 44100.0)), -2.6, 0.05);
}

TEST(WidestFittingTransition, HalfABandFitsBetweenAnEdgeAndTheEndsAWholeOneBetweenTwoEdges) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> edges;
    double expected;
  } cases[] = {
      {{}, inf},                  // no edge: nothing to fit
      {{300}, 600},               // high- or low-pass near 0 Hz
      {{21000}, 2100},            // near the top
      {{1000, 1500}, 500},        // a narrow band
      {{5000, 5000}, 0},          // a band of no width
      {{22050}, 0},               // an edge on the top
  };
  for (const Case& c : cases) EXPECT_EQ(WidestFittingTransition(c.edges, 22050.0), c.expected);
  EXPECT_TRUE(FirEdges(kFirBandPass, 0, 3000) == std::vector<double>{3000});
  EXPECT_TRUE(FirEdges(kFirLowPass, 500, 0).empty());
}

TEST(EqualiserBandEnds, BandsOfTheLinearAndLogarithmicAxis) {
  // 63 taps (M = 31): bands of 11 bins, the last cut at the middle bin.
  EXPECT_EQ(EqualiserBandEnds(63, 3, false), (std::vector<uint32_t>{11, 22, 31}));
  // Ten bands of 4: the two top ones start beyond bin 30 and hold nothing.
  EXPECT_EQ(EqualiserBandEnds(63, 10, false), (std::vector<uint32_t>{4, 8, 12, 16, 20, 24, 28, 31, 31, 31}));
  EXPECT_EQ(EqualiserBandEnds(63, 10, true)[0], 2u);
  EXPECT_EQ(EqualiserBandEnds(63, 1, true), (std::vector<uint32_t>{31}));
  // Level changes only: between bands 1 and 2 (bin 22 of 63).
  const double levels[] = {0, 0, 6};
  EXPECT_TRUE(EqualiserEdges(63, 3, levels, false, 6300.0) == std::vector<double>{2200.0});
}

}  // namespace
}  // namespace sondrix
