#include "filters/transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/mdct.h"
#include "filters/ring_positions.h"
#include "filters/simd_clones.h"

namespace sondrix {

void TransformSetup(TransformState& st, uint32_t n, uint32_t channels, int32_t type) {
  st.frame.assign(n, 0.0);
  for (uint32_t c = 0; c < 2; ++c) {
    if (c < channels) {
      st.overlap[c].assign(n, 0.0);
    } else {
      st.overlap[c].clear();
    }
  }
  st.window.assign(n, 0.0);
  if (type == kTfMdct) {
    st.coefficients.assign(n / 2, 0.0);
    KbdWindow(st.window.data(), n, 4.5);
    st.mdct = MakeMdctPlan(n);
  }
}

void TransformReset(TransformState& st) {
  for (auto& store : st.overlap) std::fill(store.begin(), store.end(), 0.0);
  st.next[0] = st.next[1] = 0;
}

void TransformFilterBlock(TransformState& st, const BlockView& block, uint32_t offset, uint32_t n,
                          double a, double l, double upper, int channel, int32_t type) {
  if (type == kTfMdct) MdctFilterBlock(st, block, offset, n, a, l, upper, channel);
}

SONDRIX_AVX2_CLONES
void MdctFilterBlock(TransformState& st, const BlockView& block, uint32_t offset, uint32_t n,
                     double a, double l, double upper, int channel) {
  double* const buffer = block.ring;
  const uint32_t count = block.count, length = block.Length(), d = block.d;
  const int slot = static_cast<int>(block.slot);
  const uint32_t m = n / 2;
  const uint32_t first = static_cast<uint32_t>(l * m);
  const uint32_t upperEdge = static_cast<uint32_t>(upper * m);
  const uint32_t end = upperEdge < m - 1 ? upperEdge : m - 1;
  const double threshold = 100.0 * a;

  const RingPositions index(static_cast<uint32_t>(slot), count, length, d);

  double* __restrict w = st.frame.data();
  double* __restrict store = st.overlap[channel].data();
  double* __restrict x = st.coefficients.data();
  const double* __restrict win = st.window.data();
  // Where a frame's positions lie in one piece of the ring (all but the
  // frames at the wrap or behind a short block) they are reached directly.
  auto contiguous = [&](uint32_t p, uint32_t len) {
    return index.Contiguous(p, len) ? buffer + index(p) : nullptr;
  };
  uint32_t e = st.next[channel];
  while (e < count) {
    const uint32_t p = offset + e;
    // The frame: the raw second half of the previous frame, then the next
    // half block from the buffer; it becomes the new overlap store.
    for (uint32_t k = 0; k < m; ++k) store[k] = store[m + k];
    if (double* in = contiguous(p + m, m)) {
      for (uint32_t k = 0; k < m; ++k) store[m + k] = in[k];
    } else {
      for (uint32_t k = m; k < n; ++k) store[k] = buffer[index(p + k)];
    }
    for (uint32_t k = 0; k < n; ++k) w[k] = store[k] * win[k];
    MdctForward(st.mdct, w, x, n);
    // Written without branches: the signs of noise are unpredictable.
    for (uint32_t k = first; k < end; ++k) {
      const double shrunk = std::max(std::fabs(x[k]) - threshold, 0.0);
      const double sign = 1.0 - 2.0 * static_cast<double>(x[k] < 0.0);
      x[k] = sign * shrunk;
    }
    MdctInverse(st.mdct, x, w, n);
    // The first half completes the previous frame; the second half waits for
    // the next one.
    if (double* out = contiguous(p, n)) {
      for (uint32_t k = 0; k < m; ++k) out[k] = out[k] + w[k] * win[k];
      for (uint32_t k = m; k < n; ++k) out[k] = w[k] * win[k];
    } else {
      for (uint32_t k = 0; k < m; ++k) {
        const uint32_t i = index(p + k);
        buffer[i] = buffer[i] + w[k] * win[k];
      }
      for (uint32_t k = m; k < n; ++k) buffer[index(p + k)] = w[k] * win[k];
    }
    e += m;
  }
  st.next[channel] = e - count;
}

}  // namespace sondrix
