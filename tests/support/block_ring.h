// Drives block stages over a two-slot channel ring the way the block loop
// does: each step fills one slot with the next block of the stream (zero
// padded), then runs the stage on the other slot, which holds the block read
// one step earlier, and collects that slot as output.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace sondrix::test {

// stage(ring, count, slot, d): process the work slot in place.
using RingStage = std::function<void(double* ring, uint32_t count, uint32_t slot, uint32_t d)>;

// fills: sizes of the successive fills (each at most d); when they run out the
// rest of the stream is read in blocks of d.
inline std::vector<double> RunThroughRing(const std::vector<double>& input, uint32_t d,
                                          const RingStage& stage,
                                          const std::vector<uint32_t>& fills = {}) {
  std::vector<double> ring(2 * static_cast<size_t>(d), 0.0);
  std::vector<double> output;
  uint32_t frames[2] = {0, 0};
  uint32_t fill = 0;
  size_t pos = 0;
  size_t step = 0;
  for (;;) {
    const uint32_t work = 1 - fill;
    size_t want = step < fills.size() ? fills[step] : d;
    ++step;
    if (want > input.size() - pos) want = input.size() - pos;
    for (uint32_t j = 0; j < d; ++j) ring[fill * d + j] = j < want ? input[pos + j] : 0.0;
    pos += want;
    frames[fill] = static_cast<uint32_t>(want);
    if (frames[work] != 0) {
      stage(ring.data(), frames[work], work, d);
      output.insert(output.end(), ring.begin() + work * d, ring.begin() + work * d + frames[work]);
    }
    if (frames[0] == 0 && frames[1] == 0 && want == 0) break;
    fill = work;
  }
  return output;
}

}  // namespace sondrix::test
