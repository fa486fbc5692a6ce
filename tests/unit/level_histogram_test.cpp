// The window-peak histogram of the silence block: its percentiles against a
// sort of every value, exact for whole units and within its resolution for
// any others.
#include "levels/level_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sondrix {
namespace {

double SortedPercentile(const std::vector<double>& sorted, double p) {
  const size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

// The measure on every value kept and sorted.
FloorAndSound SortedFloorAndSound(std::vector<double> peaks) {
  std::sort(peaks.begin(), peaks.end());
  const double middle = std::sqrt(SortedPercentile(peaks, 0.05) * SortedPercentile(peaks, 0.95));
  const auto split = std::lower_bound(peaks.begin(), peaks.end(), middle);
  const std::vector<double> quiet(peaks.begin(), split), loud(split, peaks.end());
  return {quiet.empty() ? peaks.front() : SortedPercentile(quiet, 0.99),
          loud.empty() ? peaks.back() : SortedPercentile(loud, 0.5)};
}

// Quiet windows around 120 units with a few clicks, loud ones around 9000.
std::vector<double> Peaks(double step) {
  std::vector<double> v;
  uint32_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double r = (seed >> 8) / 16777216.0;
    const bool loud = (i / 500) % 3 == 0;
    double x = loud ? 6000 + 6000 * r : 80 + 80 * r;
    if (!loud && i % 997 == 0) x = 30000;
    v.push_back(std::floor(x / step) * step);
  }
  return v;
}

TEST(LevelHistogram, WholeUnitsGiveTheSortedFiguresExactly) {
  for (const std::vector<double>& peaks : {Peaks(1.0), std::vector<double>{0, 0, 32768},
                                           std::vector<double>{5}, std::vector<double>(50, 128)}) {
    LevelHistogram h(true);
    for (double p : peaks) h.Add(p);
    const FloorAndSound want = SortedFloorAndSound(peaks);
    const FloorAndSound got = MeasureFloorAndSound(h);
    EXPECT_EQ(got.floor, want.floor);
    EXPECT_EQ(got.sound, want.sound);
  }
}

TEST(LevelHistogram, FractionsAgreeWithinAThousandthOfADecibel) {
  // 24-bit peaks at the 16-bit scale, and tiny ones of float data.
  for (double step : {1.0 / 256, 1.0 / 65536, 0.37}) {
    const std::vector<double> peaks = Peaks(step);
    LevelHistogram h;
    for (double p : peaks) h.Add(p);
    const FloorAndSound want = SortedFloorAndSound(peaks);
    const FloorAndSound got = MeasureFloorAndSound(h);
    EXPECT_NEAR(20 * std::log10(got.floor / want.floor), 0.0, 0.001) << step;
    EXPECT_NEAR(20 * std::log10(got.sound / want.sound), 0.0, 0.001) << step;
  }
  LevelHistogram silent;
  for (int i = 0; i < 10; ++i) silent.Add(0.0);
  EXPECT_EQ(MeasureFloorAndSound(silent).floor, 0.0);
  EXPECT_EQ(MeasureFloorAndSound(LevelHistogram()).sound, 0.0);
}

}  // namespace
}  // namespace sondrix
