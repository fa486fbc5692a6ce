// Drives a block stage the way the filter engine does: the stream is cut into
// fills (of d frames, or the sizes given, each at most d) that go into
// alternate slots of a ring of 2d doubles; the fill slot is prepared by
// `on_fill`, then the slot filled one step earlier is handed to `on_work`,
// which returns its new frame count, and its frames are appended to the
// result. A short fill is zero-padded and the run ends after a step with both
// slots empty, as the engine's does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace sondrix::test {

struct StageRing {
  uint32_t d;
  std::vector<double> buffer;  // 2d
};

// fills: sizes of the successive fills; when they run out the rest of the
// stream is read in fills of d.
inline std::vector<double> RunStageRing(
    const std::vector<double>& stream, uint32_t d,
    const std::function<void(StageRing&, uint32_t count, int slot)>& on_fill,
    const std::function<uint32_t(StageRing&, uint32_t count, int slot)>& on_work,
    const std::vector<uint32_t>& fills = {}) {
  StageRing ring{d, std::vector<double>(2 * d, 0.0)};
  std::vector<double> out;
  uint32_t frames[2] = {0, 0};
  size_t next = 0;
  size_t step = 0;
  int k = 0;
  for (;;) {
    const int p = 1 - k;
    const size_t want = step < fills.size() ? fills[step] : d;
    ++step;
    const uint32_t got = static_cast<uint32_t>(std::min(want, stream.size() - next));
    for (uint32_t i = 0; i < d; ++i) ring.buffer[k * d + i] = i < got ? stream[next + i] : 0.0;
    next += got;
    frames[k] = got;
    if (on_fill) on_fill(ring, got, k);
    if (frames[p] > 0) {
      const uint32_t n = on_work(ring, frames[p], p);
      out.insert(out.end(), ring.buffer.begin() + p * d, ring.buffer.begin() + p * d + n);
    }
    if (frames[0] == 0 && frames[1] == 0 && got == 0) break;
    k = p;
  }
  return out;
}

}  // namespace sondrix::test
