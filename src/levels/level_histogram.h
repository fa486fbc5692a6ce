// A count of magnitudes (window peaks) in bins of fixed resolution, so the
// percentiles of a recording of any length take the same memory. Whole
// magnitudes (every peak of 8- and 16-bit data) count in whole units up to
// 65536 and keep their exact value; any others in 8192 bins per octave
// (0.001 dB) from 2^-16 to 2^20, each standing for its middle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sondrix {

class LevelHistogram {
 public:
  explicit LevelHistogram(bool whole = false);
  void Add(double magnitude);
  uint64_t Count() const { return count_; }
  // The value of the element at this rank (0: the smallest) in sorted order.
  double AtRank(uint64_t rank) const;
  // How many elements lie below value.
  uint64_t CountBelow(double value) const;

 private:
  size_t BinOf(double v) const;
  double LowerEdge(size_t bin) const;
  double ValueOf(size_t bin) const;

  bool whole_;
  std::vector<uint32_t> bins_;
  uint64_t count_ = 0;
};

// Floor and sound level of a recording from the peaks of its short windows
// (magnitudes on any one scale): the windows split at the geometric middle
// of their 5th and 95th percentiles; the floor is the 99th percentile of the
// quiet ones (a rare click above it does not count), the sound level the
// median of the loud ones. Both 0 without windows.
struct FloorAndSound {
  double floor = 0.0;
  double sound = 0.0;
};
FloorAndSound MeasureFloorAndSound(const LevelHistogram& peaks);

}  // namespace sondrix
