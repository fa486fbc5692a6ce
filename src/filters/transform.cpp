#include "filters/transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/mdct.h"
#include "filters/ring_positions.h"
#include "filters/simd_clones.h"

namespace sondrix {

namespace {

struct TransformState {
  std::vector<double> frame;       // W, shared by the channels
  std::vector<double> overlap[2];  // raw samples of each channel's previous frame
  std::vector<double> window;      // w (MDCT type)
  std::vector<double> coefficients;
  // Where each channel's next frame starts, counted from the start of the
  // next block: past its end when a block's count is not a whole number of
  // hops (a block cut short by a split or by the silence detector), so the
  // frames keep their spacing across blocks of any length.
  uint32_t next[2] = {0, 0};
};
TransformState g_Tf;

}  // namespace

void TransformSetup(uint32_t n, uint32_t channels, int32_t type) {
  g_Tf.frame.assign(n, 0.0);
  for (uint32_t c = 0; c < 2; ++c) {
    if (c < channels) {
      g_Tf.overlap[c].assign(n, 0.0);
    } else {
      g_Tf.overlap[c].clear();
    }
  }
  g_Tf.window.assign(n, 0.0);
  if (type == kTfMdct) {
    g_Tf.coefficients.assign(n / 2, 0.0);
    KbdWindow(g_Tf.window.data(), n, 4.5);
    MdctSetup(n);
  }
}

void TransformReset(uint32_t /*n*/) {
  for (auto& store : g_Tf.overlap) std::fill(store.begin(), store.end(), 0.0);
  g_Tf.next[0] = g_Tf.next[1] = 0;
}

void TransformRelease(int32_t type) {
  if (type == kTfMdct) MdctRelease();
  g_Tf = TransformState();
}

void TransformFilterBlock(double* buffer, uint32_t count, int slot, uint32_t offset,
                          uint32_t length, uint32_t d, uint32_t n, double a, double l,
                          double upper, int channel, int32_t type) {
  if (type == kTfMdct) MdctFilterBlock(buffer, count, slot, offset, length, d, n, a, l, upper, channel);
}

SONDRIX_AVX2_CLONES
void MdctFilterBlock(double* buffer, uint32_t count, int slot, uint32_t offset, uint32_t length,
                     uint32_t d, uint32_t n, double a, double l, double upper, int channel) {
  const uint32_t m = n / 2;
  const uint32_t first = static_cast<uint32_t>(l * m);
  const uint32_t upperEdge = static_cast<uint32_t>(upper * m);
  const uint32_t end = upperEdge < m - 1 ? upperEdge : m - 1;
  const double threshold = 100.0 * a;

  const RingPositions index(static_cast<uint32_t>(slot), count, length, d);

  double* __restrict w = g_Tf.frame.data();
  double* __restrict store = g_Tf.overlap[channel].data();
  double* __restrict x = g_Tf.coefficients.data();
  const double* __restrict win = g_Tf.window.data();
  // Where a frame's positions lie in one piece of the ring (all but the
  // frames at the wrap or behind a short block) they are reached directly.
  auto contiguous = [&](uint32_t p, uint32_t len) {
    return index.Contiguous(p, len) ? buffer + index(p) : nullptr;
  };
  uint32_t e = g_Tf.next[channel];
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
    MdctForward(w, x, n);
    // Written without branches: the signs of noise are unpredictable.
    for (uint32_t k = first; k < end; ++k) {
      const double shrunk = std::max(std::fabs(x[k]) - threshold, 0.0);
      const double sign = 1.0 - 2.0 * static_cast<double>(x[k] < 0.0);
      x[k] = sign * shrunk;
    }
    MdctInverse(x, w, n);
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
  g_Tf.next[channel] = e - count;
}

}  // namespace sondrix
