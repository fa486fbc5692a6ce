// Per channel a ring of 2N doubles in two slots of N frames: slot 0 holds
// elements 0..N-1, slot 1 elements N..2N-1. The block just read lands in one
// slot while the one read a step earlier is filtered and written, so the
// look-ahead stages can read on into the fresh slot.
#pragma once

#include <cstdint>
#include <vector>

namespace sondrix {

struct ChannelBuffer {
  // 1024 spare bytes behind the ring, as every engine buffer has.
  static constexpr uint32_t kSpare = 1024 / sizeof(double);

  std::vector<double> ring;
  uint32_t nFrames = 0;  // N, frames per slot

  void Allocate(uint32_t frames_per_slot) {
    nFrames = frames_per_slot;
    ring.assign(2 * static_cast<size_t>(frames_per_slot) + kSpare, 0.0);
  }
  void Release() {
    std::vector<double>().swap(ring);
    nFrames = 0;
  }
  double* data() { return ring.data(); }
  double* Slot(uint32_t k) { return ring.data() + static_cast<size_t>(k) * nFrames; }
  // Ring length 2N (the wrap mask of the look-ahead stages is 2N - 1).
  uint32_t Length() const { return 2 * nFrames; }
};

}  // namespace sondrix
