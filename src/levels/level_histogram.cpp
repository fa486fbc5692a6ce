/*
 * Counts magnitudes into fixed bins and reads ranks and percentiles back from the running totals,
 * so nothing is sorted. Add picks a bin through BinOf, and AtRank and CountBelow walk the bins
 * upwards and answer with ValueOf. MeasureFloorAndSound needs the finished histogram, as it splits
 * the peaks by count.
 */
#include "levels/level_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sondrix {
namespace {

constexpr size_t kWholeBins = 65537;  // 0 .. 65536 and above
// The log bins: a double's exponent with the top 13 bits of its mantissa.
constexpr int kShift = 52 - 13;
constexpr double kLowest = 0x1p-16;  // below it (and 0): bin 0, value 0
constexpr double kHighest = 0x1p20;  // at and above it: the last bin

// Bit patterns of positive doubles sort like their values, so the difference of two keys is a
// distance in bins: 1.0 lies 16 octaves above 2^-16, or 16 * 8192 = 131072 keys, and lands in bin
// 131073.
uint64_t LogKey(double v) { return std::bit_cast<uint64_t>(v) >> kShift; }
double LogValue(uint64_t key) { return std::bit_cast<double>(key << kShift); }

const size_t kLogBins = static_cast<size_t>(LogKey(kHighest) - LogKey(kLowest)) + 2;

// The element at p of count sorted elements that start at rank from.
double Percentile(const LevelHistogram& h, uint64_t from, uint64_t count, double p) {
  if (count == 0) return 0.0;
  // Rounds to the nearest rank: 101 elements at 0.05 give 5.5, cut to rank 5.
  const uint64_t i = static_cast<uint64_t>(p * static_cast<double>(count - 1) + 0.5);
  return h.AtRank(from + std::min(i, count - 1));
}

}  // namespace

LevelHistogram::LevelHistogram(bool whole) : whole_(whole), bins_(whole ? kWholeBins : kLogBins, 0) {}

size_t LevelHistogram::BinOf(double v) const {
  if (whole_) return v >= 0 && v < static_cast<double>(kWholeBins - 1) ? static_cast<size_t>(v) : kWholeBins - 1;
  // Written as a negation so that NaN also ends in bin 0.
  if (!(v >= kLowest)) return 0;
  if (v >= kHighest) return kLogBins - 1;
  return 1 + static_cast<size_t>(LogKey(v) - LogKey(kLowest));
}

double LevelHistogram::LowerEdge(size_t bin) const {
  if (whole_) return static_cast<double>(bin);
  if (bin == 0) return 0.0;
  return LogValue(LogKey(kLowest) + (bin - 1));
}

double LevelHistogram::ValueOf(size_t bin) const {
  if (whole_ || bin == 0 || bin == kLogBins - 1) return LowerEdge(bin);
  return 0.5 * (LowerEdge(bin) + LowerEdge(bin + 1));
}

void LevelHistogram::Add(double magnitude) {
  ++bins_[BinOf(magnitude)];
  ++count_;
}

double LevelHistogram::AtRank(uint64_t rank) const {
  uint64_t seen = 0;
  for (size_t b = 0; b < bins_.size(); ++b) {
    seen += bins_[b];
    if (seen > rank) return ValueOf(b);
  }
  return ValueOf(bins_.size() - 1);
}

uint64_t LevelHistogram::CountBelow(double value) const {
  uint64_t below = 0;
  for (size_t b = 0; b < bins_.size() && ValueOf(b) < value; ++b) below += bins_[b];
  return below;
}

FloorAndSound MeasureFloorAndSound(const LevelHistogram& peaks) {
  FloorAndSound fs;
  const uint64_t n = peaks.Count();
  if (n == 0) return fs;
  // If the 5th percentile is 0, so is the middle: no peak counts as quiet, and sound becomes the
  // median of them all.
  const double middle = std::sqrt(Percentile(peaks, 0, n, 0.05) * Percentile(peaks, 0, n, 0.95));
  const uint64_t quiet = peaks.CountBelow(middle);
  fs.floor = quiet == 0 ? peaks.AtRank(0) : Percentile(peaks, 0, quiet, 0.99);
  fs.sound = quiet == n ? peaks.AtRank(n - 1) : Percentile(peaks, quiet, n - quiet, 0.5);
  return fs;
}

}  // namespace sondrix
