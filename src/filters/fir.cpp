#include "filters/fir.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "filters/response_file.h"
#include "filters/simd_clones.h"

namespace sondrix {

DesignError CheckFirLength(uint32_t n) {
  if (n % 2 == 0) return DesignError::kEvenLength;
  if (n > kMaxFirLength) return DesignError::kTooLong;
  if (n < 3) return DesignError::kTooShort;
  return DesignError::kNone;
}

int DesignFir(int type, Complex* c, uint32_t n, double fs, uint32_t attenuation, uint32_t fLow,
              uint32_t fHigh, DesignError& error) {
  if ((type == kFirBandPass || type == kFirBandStop) && fLow >= fHigh) {
    error = DesignError::kBandOrder;
    return 0;
  }
  if (static_cast<double>(fHigh) >= fs / 2.0) {
    error = DesignError::kAboveHalfRate;
    return 0;
  }
  error = CheckFirLength(n);
  if (error != DesignError::kNone) return 0;

  const uint32_t m = (n - 1) / 2;
  const double fl = static_cast<double>(fLow) / fs;
  const double fh = static_cast<double>(fHigh) / fs;
  std::vector<double> h(m + 1);
  switch (type) {
    case kFirLowPass: h[0] = 2.0 * fh; break;
    case kFirHighPass: h[0] = 1.0 - 2.0 * fh; break;
    case kFirBandPass: h[0] = 2.0 * (fh - fl); break;
    default: h[0] = 1.0 - 2.0 * (fh - fl); break;
  }
  for (uint32_t i = 1; i <= m; ++i) {
    const double di = static_cast<double>(i);
    const double high = std::sin(kTwoPi * fh * di);
    switch (type) {
      case kFirLowPass: h[i] = high / (kPi * di); break;
      case kFirHighPass: h[i] = -high / (kPi * di); break;
      case kFirBandPass: h[i] = (high - std::sin(kTwoPi * fl * di)) / (kPi * di); break;
      default: h[i] = -(high - std::sin(kTwoPi * fl * di)) / (kPi * di); break;
    }
  }

  MirrorKaiser(c, n, attenuation, [&](uint32_t i) { return h[i]; });
  return 1;
}

std::vector<double> FirEdges(int type, uint32_t fLow, uint32_t fHigh) {
  std::vector<double> edges;
  if ((type == kFirBandPass || type == kFirBandStop) && fLow > 0) edges.push_back(fLow);
  if (fHigh > 0) edges.push_back(fHigh);
  return edges;
}

namespace {

typedef double Vec4 __attribute__((vector_size(32)));

// Lanes are four output streams S positions apart: T[i] holds x[i], x[i + S],
// x[i + 2S] and x[i + 3S], so one aligned load feeds four outputs and the
// window of output j + 1 is that of j moved by one element.
constexpr uint32_t kStream = 256;

// Sum of one output, in the order of the folded sum.
inline double FoldedSum(const double* x, const double* c, uint32_t n) {
  const uint32_t m = (n - 1) / 2;
  double acc = 0.0;
  for (uint32_t k = 0; k < m; ++k) acc += (x[k] + x[n - 1 - k]) * c[k];
  acc += x[m] * c[m];
  return acc;
}

// Rows a..d become columns (a 4 x 4 transpose; it only moves values).
__attribute__((always_inline)) inline void Transpose(Vec4& a, Vec4& b, Vec4& c, Vec4& d) {
  const Vec4 t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6);
  const Vec4 t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const Vec4 t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6);
  const Vec4 t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Unaligned loads and stores; by reference, since passing a wide vector by
// value would differ in ABI between the clones.
inline void Load4(Vec4& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void Store4(double* p, const Vec4& v) { std::memcpy(p, &v, sizeof v); }

// One term of four outputs: acc_r += (lo[k + r] + hi[r - k]) c[k], with the
// window vectors named in their current order. Then the one that leaves the
// low window takes lo[k + 4] and the one that leaves the high window hi[-k - 1].
#define SONDRIX_FIR_STEP(K, L0, L1, L2, L3, H0, H1, H2, H3) \
  do {                                                      \
    const double ck = c[K];                                 \
    a0 += (L0 + H0) * ck;                                   \
    a1 += (L1 + H1) * ck;                                   \
    a2 += (L2 + H2) * ck;                                   \
    a3 += (L3 + H3) * ck;                                   \
    L0 = lo[(K) + 4];                                       \
    H3 = hi[-static_cast<ptrdiff_t>(K) - 1];                \
  } while (0)

// y[j] = sum_{k<M} (x[j+k] + x[j+n-1-k]) c[k] + c[M] x[j+M], each output
// accumulated in exactly that order. The vectors run across outputs, never
// across the terms of one sum, so every build gives the same bits. All of a
// pass's inputs are copied into T before its outputs are stored, so y may be
// x itself (in place).
SONDRIX_AVX2_CLONES
void FirKernel(const double* x, double* y, uint32_t outputs, const double* c, uint32_t n) {
  const uint32_t m = (n - 1) / 2;
  alignas(32) Vec4 T[kStream + kMaxFirLength - 1];
  uint32_t done = 0;
  while (outputs - done >= 4) {
    const uint32_t S = (outputs - done) / 4 < kStream ? (outputs - done) / 4 : kStream;
    const double* xs = x + done;
    const uint32_t entries = S + n - 1;
    uint32_t i = 0;
    for (; i + 4 <= entries; i += 4) {
      Vec4 r0, r1, r2, r3;
      Load4(r0, xs + i), Load4(r1, xs + i + S), Load4(r2, xs + i + 2 * S), Load4(r3, xs + i + 3 * S);
      Transpose(r0, r1, r2, r3);
      T[i] = r0, T[i + 1] = r1, T[i + 2] = r2, T[i + 3] = r3;
    }
    for (; i < entries; ++i) T[i] = Vec4{xs[i], xs[i + S], xs[i + 2 * S], xs[i + 3 * S]};

    double* ys = y + done;
    uint32_t j = 0;
    // Four outputs of each stream at once: their windows share all but one
    // element on either side, so each term loads two vectors for four sums.
    for (; j + 4 <= S; j += 4) {
      Vec4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
      const Vec4* lo = T + j;
      const Vec4* hi = T + j + n - 1;
      Vec4 la = lo[0], lb = lo[1], lc = lo[2], ld = lo[3];
      Vec4 ha = hi[0], hb = hi[1], hc = hi[2], hd = hi[3];
      uint32_t k = 0;
      for (; k + 4 <= m; k += 4) {
        SONDRIX_FIR_STEP(k, la, lb, lc, ld, ha, hb, hc, hd);
        SONDRIX_FIR_STEP(k + 1, lb, lc, ld, la, hd, ha, hb, hc);
        SONDRIX_FIR_STEP(k + 2, lc, ld, la, lb, hc, hd, ha, hb);
        SONDRIX_FIR_STEP(k + 3, ld, la, lb, lc, hb, hc, hd, ha);
      }
      for (; k < m; ++k) {
        const double ck = c[k];
        a0 += (lo[k] + hi[-static_cast<ptrdiff_t>(k)]) * ck;
        a1 += (lo[k + 1] + hi[1 - static_cast<ptrdiff_t>(k)]) * ck;
        a2 += (lo[k + 2] + hi[2 - static_cast<ptrdiff_t>(k)]) * ck;
        a3 += (lo[k + 3] + hi[3 - static_cast<ptrdiff_t>(k)]) * ck;
      }
      const double cm = c[m];
      a0 += lo[m] * cm;
      a1 += lo[m + 1] * cm;
      a2 += lo[m + 2] * cm;
      a3 += lo[m + 3] * cm;
      Transpose(a0, a1, a2, a3);
      Store4(ys + j, a0);
      Store4(ys + j + S, a1);
      Store4(ys + j + 2 * S, a2);
      Store4(ys + j + 3 * S, a3);
    }
    for (; j < S; ++j) {
      Vec4 acc = {};
      for (uint32_t k = 0; k < m; ++k) acc += (T[j + k] + T[j + n - 1 - k]) * c[k];
      acc += T[j + m] * c[m];
      for (uint32_t l = 0; l < 4; ++l) ys[j + l * S] = acc[l];
    }
    done += 4 * S;
  }
  // The last few outputs read only inputs beyond those just written.
  for (; done < outputs; ++done) y[done] = FoldedSum(x + done, c, n);
}

#undef SONDRIX_FIR_STEP

constexpr uint32_t kChunk = 1024;

}  // namespace

FirSlices::FirSlices(const BlockView& block, const Complex* coefficients, uint32_t n,
                     uint32_t offset, uint32_t slices)
    : block_(block), n_(n), offset_(offset) {
  const uint32_t count = block.count;
  if (count == 0 || n == 0 || n > kMaxFirLength) return;
  for (uint32_t k = 0; k <= (n - 1) / 2; ++k) c_[k] = coefficients[k].re;
  // Whole chunks per slice, so that only a slice's last chunk is copied out.
  const uint32_t chunks = (count + kChunk - 1) / kChunk;
  const uint32_t wanted = slices == 0 ? 1 : slices;
  length_ = (chunks + wanted - 1) / wanted * kChunk;
  count_ = (count + length_ - 1) / length_;
  // What each slice reads past its end, before the next one overwrites it.
  // The last slice reads past the block, which no slice writes.
  tails_.resize(static_cast<size_t>(count_ - 1) * (n - 1));
  for (uint32_t i = 0; i + 1 < count_; ++i) {
    const uint32_t end = offset + (i + 1) * length_;
    for (uint32_t t = 0; t + 1 < n; ++t) {
      tails_[static_cast<size_t>(i) * (n - 1) + t] = block.ring[Index(end + t)];
    }
  }
}

uint32_t FirSlices::Index(uint32_t q) const {
  const uint32_t count = block_.count, d = block_.d;
  // Positions at or beyond a partial block's end skip its zero fill.
  const uint32_t skip = count < d ? d - count : 0;
  return (block_.slot * d + q + (q >= count ? skip : 0)) & (block_.Length() - 1);
}

void FirSlices::Filter(uint32_t slice) const {
  if (slice >= count_) return;
  double* const buffer = block_.ring;
  const uint32_t count = block_.count, length = block_.Length(), n = n_;
  const uint32_t skip = count < block_.d ? block_.d - count : 0;
  const uint32_t from = slice * length_;
  const uint32_t to = from + length_ < count ? from + length_ : count;
  // Positions from `end` on come from the saved tail, if the slice has one.
  const uint32_t end = offset_ + to;
  const double* tail =
      slice + 1 < count_ ? tails_.data() + static_cast<size_t>(slice) * (n - 1) : nullptr;
  // A chunk whose windows wrap, skip a zero fill or reach the tail copies
  // them out first; a chunk writes only positions that no later window reads.
  double x[kChunk + kMaxFirLength];
  double y[kChunk];
  for (uint32_t done = from; done < to; done += kChunk) {
    const uint32_t outputs = to - done < kChunk ? to - done : kChunk;
    const uint32_t first = offset_ + done;
    const uint32_t span = outputs + n - 1;
    const uint32_t start = Index(first);
    const bool crossesFill = skip != 0 && first < count && first + span > count;
    const bool reachesTail = tail != nullptr && first + span > end;
    if (!crossesFill && !reachesTail && start + span <= length) {
      // Contiguous in the ring: filter in place.
      FirKernel(buffer + start, buffer + start, outputs, c_, n);
      continue;
    }
    for (uint32_t t = 0; t < span; ++t) {
      const uint32_t q = first + t;
      x[t] = reachesTail && q >= end ? tail[q - end] : buffer[Index(q)];
    }
    FirKernel(x, y, outputs, c_, n);
    for (uint32_t j = 0; j < outputs; ++j) buffer[Index(first + j)] = y[j];
  }
}

void FirFilterBlock(const BlockView& block, const Complex* coefficients, uint32_t n,
                    uint32_t offset) {
  FirSlices(block, coefficients, n, offset, 1).Filter(0);
}

ResponseReport FirResponse(const std::string& prefix, const Complex* coefficients, uint32_t n,
                           const WavFormat& format) {
  return CoefficientResponse(prefix, "fir", coefficients, n, format, ResponseLine::kFirDone);
}

}  // namespace sondrix
