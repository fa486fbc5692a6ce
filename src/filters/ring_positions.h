// Where the look-ahead stages find the positions of a block in the channel
// ring: position q counts from the start of the work slot (slot x d) and runs
// on into the other slot, passing over the zero fill behind a partial block of
// count < d frames; the ring's length is a power of two.
#pragma once

#include <cstdint>

namespace sondrix {

class RingPositions {
 public:
  RingPositions(uint32_t slot, uint32_t count, uint32_t length, uint32_t d)
      : base_(slot * d), count_(count), skip_(count < d ? d - count : 0), mask_(length - 1) {}

  // Ring index of block position q.
  uint32_t operator()(uint32_t q) const { return (base_ + q + (q >= count_ ? skip_ : 0)) & mask_; }

  // True when positions p .. p + len - 1 (len >= 1) lie in one piece of the
  // ring, from index (*this)(p) on.
  bool Contiguous(uint32_t p, uint32_t len) const {
    return (*this)(p + len - 1) == (*this)(p) + len - 1;
  }

 private:
  uint32_t base_, count_, skip_, mask_;
};

}  // namespace sondrix
