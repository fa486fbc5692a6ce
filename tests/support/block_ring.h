// Drives block stages over a two-slot channel ring the way the block loop
// does (see stage_ring.h): each step fills one slot with the next block of
// the stream (zero padded), then runs the stage on the other slot, which holds
// the block read one step earlier, and collects that slot as output.
#pragma once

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

}  // namespace sondrix::test
