#include "filters/transform.h"

#include <cmath>
#include <vector>

#include "filters/mdct.h"

namespace sondrix {

namespace {

struct TransformState {
  std::vector<double> frame;       // W, shared by the channels
  std::vector<double> overlap[2];  // raw samples of each channel's previous frame
  std::vector<double> window;      // w (MDCT type)
  std::vector<double> coefficients;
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

void MdctFilterBlock(double* buffer, uint32_t count, int slot, uint32_t offset, uint32_t length,
                     uint32_t d, uint32_t n, double a, double l, double upper, int channel) {
  const uint32_t m = n / 2;
  const uint32_t first = static_cast<uint32_t>(l * m);
  const uint32_t upperEdge = static_cast<uint32_t>(upper * m);
  const uint32_t end = upperEdge < m - 1 ? upperEdge : m - 1;
  const double threshold = 100.0 * a;

  const uint32_t mask = length - 1;
  const uint32_t base = static_cast<uint32_t>(slot) * d;
  const uint32_t skip = count < d ? d - count : 0;
  auto index = [&](uint32_t q) { return (base + q + (q >= count ? skip : 0)) & mask; };

  double* w = g_Tf.frame.data();
  double* store = g_Tf.overlap[channel].data();
  double* x = g_Tf.coefficients.data();
  const double* win = g_Tf.window.data();
  uint32_t e = 0;
  do {
    const uint32_t p = offset + e;
    // The frame: the raw second half of the previous frame, then the next
    // half block from the buffer; it becomes the new overlap store.
    for (uint32_t k = 0; k < m; ++k) w[k] = store[m + k];
    for (uint32_t k = m; k < n; ++k) w[k] = buffer[index(p + k)];
    for (uint32_t k = 0; k < n; ++k) store[k] = w[k];
    for (uint32_t k = 0; k < n; ++k) w[k] = w[k] * win[k];
    MdctForward(w, x, n);
    for (uint32_t k = first; k < end; ++k) {
      const double mag = std::fabs(x[k]) - threshold;
      const double shrunk = mag > 0.0 ? mag : 0.0;
      x[k] = x[k] >= 0.0 ? shrunk : -shrunk;
    }
    MdctInverse(x, w, n);
    for (uint32_t k = 0; k < n; ++k) w[k] = w[k] * win[k];
    // The first half completes the previous frame; the second half waits for
    // the next one.
    for (uint32_t k = 0; k < m; ++k) {
      const uint32_t i = index(p + k);
      buffer[i] = buffer[i] + w[k];
    }
    for (uint32_t k = m; k < n; ++k) buffer[index(p + k)] = w[k];
    e += m;
  } while (e < count);
}

}  // namespace sondrix
