// One channel's block as the block loop hands it to a stage: `count` frames
// at the front of slot `slot` of a ring of two slots of d doubles (the ring's
// length 2d a power of two). The look-ahead stages read on past the block
// through RingPositions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sondrix {

struct BlockView {
  double* ring = nullptr;
  uint32_t slot = 0;
  uint32_t count = 0;
  uint32_t d = 0;

  uint32_t Length() const { return 2 * d; }
  double* Front() const { return ring + static_cast<size_t>(slot) * d; }
};

}  // namespace sondrix
