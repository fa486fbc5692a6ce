#include "filters/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/simd_clones.h"
#include "filters/spectral.h"
#include "filters/vector_lanes.h"

namespace sondrix {

namespace {

constexpr uint32_t kRows = kResampleUp;
constexpr uint32_t kTaps = kResampleTaps;

// Row p is stored reversed (entry t at kTaps - 1 - t), so that the dot
// product runs forward over the history, whose newest sample is at the
// current position, and padded with one zero to kStride entries.
constexpr uint32_t kStride = 168;

using ChannelState = ResamplerChannel;

#pragma GCC diagnostic ignored "-Wpsabi"  // helpers are inlined into each variant

// The 167-term sum of one output is split, the same way on every machine,
// into 8 partial sums so that it can use vector registers: term u (u =
// 0..166, from the oldest history sample to the newest) goes to sum u mod 8,
// and the 8 are added pairwise at the end: s[i] + s[i+4], then + s[i+2],
// then + s[i+1] (Reduce). The zero that pads each row to 168 terms adds
// nothing.
[[gnu::always_inline]] inline double Dot(const double* r, const double* x) {
  Lanes a0 = {0.0, 0.0, 0.0, 0.0}, a1 = a0;
  for (uint32_t u = 0; u < kStride; u += 8) {
    a0 += Load(r + u) * Load(x + u);
    a1 += Load(r + u + 4) * Load(x + u + 4);
  }
  return Reduce(a0, a1);
}

// Outputs n, n + 147, ..., n + 735 use the same row (160 * 147 is a whole
// number of rows) against inputs 160 apart: six sums at once load the row
// once, which is as many as the vector registers hold. Each sum is formed
// exactly as Dot forms it.
[[gnu::always_inline]] inline void Dot6(const double* r, const double* x, double* y) {
  Lanes a0 = {0.0, 0.0, 0.0, 0.0}, a1 = a0, b0 = a0, b1 = a0, c0 = a0, c1 = a0, d0 = a0,
        d1 = a0, e0 = a0, e1 = a0, f0 = a0, f1 = a0;
  for (uint32_t u = 0; u < kStride; u += 8) {
    const Lanes r0 = Load(r + u), r1 = Load(r + u + 4);
    a0 += r0 * Load(x + u);
    a1 += r1 * Load(x + u + 4);
    b0 += r0 * Load(x + 160 + u);
    b1 += r1 * Load(x + 160 + u + 4);
    c0 += r0 * Load(x + 320 + u);
    c1 += r1 * Load(x + 320 + u + 4);
    d0 += r0 * Load(x + 480 + u);
    d1 += r1 * Load(x + 480 + u + 4);
    e0 += r0 * Load(x + 640 + u);
    e1 += r1 * Load(x + 640 + u + 4);
    f0 += r0 * Load(x + 800 + u);
    f1 += r1 * Load(x + 800 + u + 4);
  }
  y[0] = Reduce(a0, a1);
  y[147] = Reduce(b0, b1);
  y[294] = Reduce(c0, c1);
  y[441] = Reduce(d0, d1);
  y[588] = Reduce(e0, e1);
  y[735] = Reduce(f0, f1);
}

// The first output, -77 of the filter's, reads up to input T + floor(-77 *
// 160 / 147) = T - 84 with row 160 * -77 mod 147 = 28; the history holds T
// frames of silence ahead of the stream.
constexpr int64_t kLeadStep = -static_cast<int64_t>(kResampleLeadOutputs * kResampleStep);
constexpr int64_t kLeadRow = (kLeadStep % kRows + kRows) % kRows;
constexpr int64_t kLeadFrames = (kLeadStep - kLeadRow) / kRows;

void StartChannel(ChannelState& ch) {
  std::fill(ch.history.begin(), ch.history.begin() + kTaps, 0.0);
  ch.fill = kTaps;
  ch.position = static_cast<uint32_t>(2 * kTaps + kLeadFrames);
  ch.phase = static_cast<uint32_t>(kLeadRow);
}

// One output step: the phase moves by S upsampled positions, the input
// position by the whole input samples that this crosses.
[[gnu::always_inline]] inline void Advance(uint32_t& position, uint32_t& phase) {
  phase += kResampleStep;
  while (phase >= kRows) {
    phase -= kRows;
    ++position;
  }
}

}  // namespace

void DesignResampleLowpass(double* h, uint32_t n, double upsampledRate, uint32_t attenuation,
                           double cutoff) {
  const uint32_t k = (n - 1) / 2;
  const double e = cutoff / (upsampledRate / 2.0);
  h[k] = e;
  for (uint32_t i = 1; i <= k; ++i) h[k + i] = std::sin(e * i * kPi) / (i * kPi);
  const double beta = KaiserBeta(attenuation);
  const double i0Beta = BesselI0(beta);
  for (uint32_t i = 0; i < k; ++i) {
    const double r = (2.0 * i + 2.0) / (n - 1);
    const double v = h[k + 1 + i] * BesselI0(beta * std::sqrt(1.0 - r * r)) / i0Beta;
    h[k + 1 + i] = v;
    h[k - 1 - i] = v;
  }
}

DesignError ResamplerSetup(ResamplerState& st, uint32_t inRate, uint32_t outRate, double cutoff,
                           uint32_t attenuation, uint32_t halfLength, uint32_t d) {
  if (outRate != 44100) return DesignError::kResampleOutRate;
  if (inRate != 48000) return DesignError::kResampleInRate;
  for (auto& ch : st.channels) {
    ch.history.assign(kTaps + d + 8, 0.0);
    StartChannel(ch);
  }
  if (st.table.empty()) {
    const uint32_t n = 2 * halfLength + 1;
    std::vector<double> h(n);
    DesignResampleLowpass(h.data(), n, static_cast<double>(kRows) * inRate, attenuation, cutoff);
    st.table.assign(static_cast<size_t>(kRows) * kStride, 0.0);
    for (uint32_t p = 0; p < kRows; ++p) {
      for (uint32_t t = 0; t < kTaps; ++t) {
        st.table[p * kStride + (kTaps - 1 - t)] = 147.0 * h[p + kRows * t];
      }
    }
  }
  return DesignError::kNone;
}

void ResamplerReset(ResamplerState& st) {
  for (auto& ch : st.channels) {
    if (!ch.history.empty()) StartChannel(ch);
  }
}

SONDRIX_AVX2_CLONES
void ResampleBlock(ResamplerState& st, const BlockView& view, uint32_t* produced, int channel) {
  ChannelState& ch = st.channels[channel];
  double* block = view.Front();
  const uint32_t count = view.count;
  double* history = ch.history.data();
  std::memcpy(history + ch.fill, block, count * sizeof(double));
  ch.fill += count;

  // As long as the position is inside the data. A block of a frame or two
  // (a split that small) may hold no position at all: an output forced there
  // would read past the data and put a sample more into the stream.
  uint32_t outputs = 0;
  uint32_t position = ch.position;
  uint32_t phase = ch.phase;
  while (position < ch.fill) {
    ++outputs;
    Advance(position, phase);
  }

  // Outputs in groups of six rows' worth (882) as Dot6 computes them, the
  // rest one by one. The position of output i + 147 is that of output i
  // plus 160.
  position = ch.position;
  phase = ch.phase;
  const double* table = st.table.data();
  uint32_t i = 0;
  for (; i + 882 <= outputs; i += 882) {
    for (uint32_t j = 0; j < 147; ++j) {
      Dot6(table + phase * kStride, history + position - (kTaps - 1), block + i + j);
      Advance(position, phase);
    }
    position += 5 * 160;
  }
  for (; i < outputs; ++i) {
    block[i] = Dot(table + phase * kStride, history + position - (kTaps - 1));
    Advance(position, phase);
  }
  *produced = outputs;

  // Keep the last T samples. A first block shorter than that is kept behind
  // zeros, as if the stream had started with silence.
  if (ch.fill >= kTaps) {
    std::memmove(history, history + ch.fill - kTaps, kTaps * sizeof(double));
  } else {
    const uint32_t pad = kTaps - ch.fill;
    std::memmove(history + pad, history, ch.fill * sizeof(double));
    for (uint32_t i = 0; i < pad; ++i) history[i] = 0.0;
  }
  ch.position = position + kTaps - ch.fill;
  ch.fill = kTaps;
  ch.phase = phase;
}

double ResamplerTableEntry(const ResamplerState& st, uint32_t p, uint32_t t) {
  return st.table[p * kStride + (kTaps - 1 - t)];
}

}  // namespace sondrix
