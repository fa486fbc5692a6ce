// Drives block stages over a two-slot channel ring the way the block loop
// does (see stage_ring.h): each step fills one slot with the next block of
// the stream (zero padded), then runs the stage on the other slot, which holds
// the block read one step earlier, and collects that slot as output.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/stage_ring.h"

namespace sondrix::test {

// stage(ring, count, slot, d): process the work slot in place.
using RingStage = std::function<void(double* ring, uint32_t count, uint32_t slot, uint32_t d)>;

// fills: sizes of the successive fills (each at most d); when they run out the
// rest of the stream is read in blocks of d.
inline std::vector<double> RunThroughRing(const std::vector<double>& input, uint32_t d,
                                          const RingStage& stage,
                                          const std::vector<uint32_t>& fills = {}) {
  return RunStageRing(
      input, d, nullptr,
      [&](StageRing& ring, uint32_t count, int slot) {
        stage(ring.buffer.data(), count, static_cast<uint32_t>(slot), d);
        return count;
      },
      fills);
}

// Steady-state amplitude of a unit cosine of f Hz through a stage: the cosine,
// `seconds` long at the rate fs, run through the ring in blocks of d and
// measured over its second second (one second of whole cycles away from the
// stream's edges).
inline double MeasuredGain(const RingStage& stage, double f, double fs, double seconds, uint32_t d) {
  std::vector<double> x(static_cast<size_t>(seconds * fs));
  for (size_t t = 0; t < x.size(); ++t) x[t] = std::cos(2 * M_PI * f * double(t) / fs);
  const std::vector<double> y = RunThroughRing(x, d, stage);
  double re = 0, im = 0;
  for (size_t t = size_t(fs); t < size_t(2 * fs); ++t) {
    re += y[t] * std::cos(2 * M_PI * f * double(t) / fs);
    im += y[t] * std::sin(2 * M_PI * f * double(t) / fs);
  }
  return 2 * std::hypot(re, im) / fs;
}

}  // namespace sondrix::test
