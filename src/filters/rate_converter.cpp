#include "filters/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "filters/simd_clones.h"

namespace sondrix {

namespace {

// Stop band 150 dB down by the Kaiser formulas, for 140 dB measured; the
// transition band from 0.45 to 0.5 of the lower rate.
constexpr double kAttenuation = 144.0;
constexpr double kPassEdge = 0.45;
constexpr double kStopEdge = 0.5;
// Rows of the interpolated table, and the most doubles a table may take.
constexpr uint64_t kInterpolatedRows = 4096;
constexpr uint64_t kMostTableEntries = uint64_t{1} << 22;

constexpr double kPi = 3.14159265358979323846;

// I0 by its series, summed until the terms no longer count (the window's
// shape must hold to well below the stop band).
double I0(double x) {
  const double q = x * x / 4.0;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 500 && term > sum * 1e-18; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

#pragma GCC diagnostic ignored "-Wpsabi"  // helpers are inlined into each variant
typedef double Lanes __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes Load(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A sum of T terms (T a multiple of 8) is formed the same way on every
// machine and in every grouping: term u goes to partial sum u mod 8, and the
// eight are added pairwise at the end.
[[gnu::always_inline]] inline double Reduce(Lanes a0, Lanes a1) {
  const Lanes b = a0 + a1;
  return (b[0] + b[2]) + (b[1] + b[3]);
}

[[gnu::always_inline]] inline double Dot(const double* r, const double* x, uint32_t taps) {
  Lanes a0 = {0.0, 0.0, 0.0, 0.0}, a1 = a0;
  for (uint32_t u = 0; u < taps; u += 8) {
    a0 += Load(r + u) * Load(x + u);
    a1 += Load(r + u + 4) * Load(x + u + 4);
  }
  return Reduce(a0, a1);
}

// Six outputs of one row, their inputs `step` apart: the row is loaded once
// for the six. Each sum is formed exactly as Dot forms it.
[[gnu::always_inline]] inline void Dot6(const double* r, const double* x, int64_t step,
                                        uint32_t taps, double* y, int64_t y_step) {
  Lanes a[6][2];
  for (auto& s : a) s[0] = s[1] = Lanes{0.0, 0.0, 0.0, 0.0};
  for (uint32_t u = 0; u < taps; u += 8) {
    const Lanes r0 = Load(r + u), r1 = Load(r + u + 4);
    for (int g = 0; g < 6; ++g) {
      a[g][0] += r0 * Load(x + g * step + u);
      a[g][1] += r1 * Load(x + g * step + u + 4);
    }
  }
  for (int g = 0; g < 6; ++g) y[g * y_step] = Reduce(a[g][0], a[g][1]);
}

// One row, symmetric about its term T / 2 - 1 (a conversion by a whole
// factor downwards): the two inputs of a coefficient are added first, which
// takes a quarter of the arithmetic off. Row f holds the first T / 2 terms,
// the last of them halved, as it meets its own input twice; term T - 1 is 0.
[[gnu::always_inline]] inline Lanes Reverse(Lanes v) {
  return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

[[gnu::always_inline]] inline void FoldedDot6(const double* f, const double* x, int64_t step,
                                              uint32_t taps, uint32_t groups, double* y) {
  Lanes a[6][2];
  for (auto& s : a) s[0] = s[1] = Lanes{0.0, 0.0, 0.0, 0.0};
  const double* back = x + taps - 2;  // the partner of input u is back - u
  for (uint32_t u = 0; u < taps / 2; u += 8) {
    const Lanes f0 = Load(f + u), f1 = Load(f + u + 4);
    for (uint32_t g = 0; g < groups; ++g) {
      const int64_t o = static_cast<int64_t>(g) * step;
      a[g][0] += f0 * (Load(x + o + u) + Reverse(Load(back + o - u - 3)));
      a[g][1] += f1 * (Load(x + o + u + 4) + Reverse(Load(back + o - u - 7)));
    }
  }
  for (uint32_t g = 0; g < groups; ++g) y[g] = Reduce(a[g][0], a[g][1]);
}

SONDRIX_AVX2_CLONES
void ComputeFolded(const double* f, uint32_t taps, int64_t M, const double* history,
                   int64_t first_index, uint32_t count, double* y) {
  const double* x = history + first_index;
  uint32_t j = 0;
  for (; j + 6 <= count; j += 6) FoldedDot6(f, x + j * M, M, taps, 6, y + j);
  for (; j < count; ++j) FoldedDot6(f, x + j * M, M, taps, 1, y + j);
}

SONDRIX_AVX2_CLONES
void ComputeExact(const double* table, uint32_t taps, int64_t L, int64_t M, const double* history,
                  int64_t first_index, uint64_t first, uint32_t count, double* y) {
  // Outputs j and j + L use the same row against inputs M apart.
  const uint64_t phases = std::min<uint64_t>(static_cast<uint64_t>(L), count);
  for (uint64_t a = 0; a < phases; ++a) {
    const uint64_t j = first + a;
    const uint64_t row = (j * static_cast<uint64_t>(M)) % static_cast<uint64_t>(L);
    const double* r = table + row * taps;
    // first_index is that of output `first`; output j reads its inputs
    // from floor(j M / L) - floor(first M / L) frames further on.
    const double* x = history + first_index +
        static_cast<int64_t>((j * static_cast<uint64_t>(M)) / static_cast<uint64_t>(L) -
                             (first * static_cast<uint64_t>(M)) / static_cast<uint64_t>(L));
    const uint64_t n = (count - a + static_cast<uint64_t>(L) - 1) / static_cast<uint64_t>(L);
    double* out = y + a;
    uint64_t b = 0;
    for (; b + 6 <= n; b += 6) Dot6(r, x + b * M, M, taps, out + b * L, L);
    for (; b < n; ++b) out[b * L] = Dot(r, x + b * M, taps);
  }
}

SONDRIX_AVX2_CLONES
void ComputeInterpolated(const double* table, uint32_t taps, uint64_t rows, int64_t L, int64_t M,
                         const double* history, int64_t first_index, uint64_t first,
                         uint32_t count, double* y) {
  const uint64_t q0 = first * static_cast<uint64_t>(M) / static_cast<uint64_t>(L);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = (first + i) * static_cast<uint64_t>(M);
    const uint64_t q = at / static_cast<uint64_t>(L);
    const uint64_t phase = (at % static_cast<uint64_t>(L)) * (rows - 1);
    const uint64_t k = phase / static_cast<uint64_t>(L);
    const double f = static_cast<double>(phase % static_cast<uint64_t>(L)) / static_cast<double>(L);
    const double* x = history + first_index + static_cast<int64_t>(q - q0);
    const double d0 = Dot(table + k * taps, x, taps);
    const double d1 = Dot(table + (k + 1) * taps, x, taps);
    y[i] = d0 + f * (d1 - d0);
  }
}

}  // namespace

RateConverter::RateConverter(uint32_t in_rate, uint32_t out_rate, uint32_t block,
                             uint32_t channels)
    : in_rate_(in_rate), out_rate_(out_rate) {
  const uint32_t g = std::gcd(in_rate, out_rate);
  plan_.L = out_rate / g;
  plan_.M = in_rate / g;
  Design();
  for (uint32_t c = 0; c < channels && c < 2; ++c) {
    channel_[c].history.assign(static_cast<size_t>(block) + 2 * taps_ + 64, 0.0);
  }
  Reset();
}

double RateConverter::Kernel(double tau) const {
  const double half = taps_ / 2.0;
  if (std::fabs(tau) >= half) return 0.0;
  const double x = 2.0 * cutoff_ * tau;
  const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
  const double r = tau / half;
  return 2.0 * cutoff_ * sinc * I0(beta_ * std::sqrt(1.0 - r * r)) / i0_beta_;
}

void RateConverter::Design() {
  const double low = std::min(in_rate_, out_rate_);
  const double in = in_rate_;
  cutoff_ = (kPassEdge + kStopEdge) / 2.0 * low / in;
  const double width = 2.0 * kPi * (kStopEdge - kPassEdge) * low / in;
  beta_ = 0.1102 * (kAttenuation - 8.7);
  i0_beta_ = I0(beta_);
  const double length = (kAttenuation - 7.95) / (2.285 * width) + 1.0;
  // A multiple of 8 (of 16 for a single row, whose halves are folded).
  const uint32_t multiple = plan_.L == 1 ? 16 : 8;
  taps_ = (static_cast<uint32_t>(std::ceil(length)) + multiple - 1) / multiple * multiple;
  plan_.reach = taps_ / 2;
  plan_.phase = 0;

  exact_ = static_cast<uint64_t>(plan_.L) <= kInterpolatedRows &&
           static_cast<uint64_t>(plan_.L) * taps_ <= kMostTableEntries;
  uint64_t rows = exact_ ? static_cast<uint64_t>(plan_.L) : kInterpolatedRows + 1;
  if (!exact_) rows = std::max<uint64_t>(2, std::min(rows, kMostTableEntries / taps_));
  rows_ = static_cast<uint32_t>(rows);
  table_.assign(rows * taps_, 0.0);
  // Row r holds the kernel at the offsets of an output r / L (or r / (rows
  // - 1)) of a frame after an input frame, term u against input u of the
  // output's T, each row scaled to sum to 1 so that silence stays silent and
  // a constant stays constant.
  const double fractions = exact_ ? static_cast<double>(plan_.L) : static_cast<double>(rows - 1);
  const double half = taps_ / 2.0;
  for (uint64_t r = 0; r < rows; ++r) {
    double* row = table_.data() + r * taps_;
    double sum = 0.0;
    for (uint32_t u = 0; u < taps_; ++u) {
      row[u] = Kernel(half - 1.0 - u + static_cast<double>(r) / fractions);
      sum += row[u];
    }
    for (uint32_t u = 0; u < taps_; ++u) row[u] /= sum;
  }
  if (plan_.L == 1) {
    folded_.assign(table_.begin(), table_.begin() + taps_ / 2);
    folded_.back() *= 0.5;
  }
}

void RateConverter::Reset() {
  for (auto& ch : channel_) {
    if (ch.history.empty()) continue;
    // The first output reads T / 2 - 1 frames before the stream: silence.
    ch.base = -static_cast<int64_t>(taps_);
    ch.used = taps_;
    std::fill(ch.history.begin(), ch.history.begin() + taps_, 0.0);
    ch.next = 0;
  }
}

int64_t RateConverter::FirstInput(uint64_t j) const {
  const uint64_t q = j * static_cast<uint64_t>(plan_.M) / static_cast<uint64_t>(plan_.L);
  return static_cast<int64_t>(q) - plan_.reach + 1;
}

void RateConverter::Feed(uint32_t c, const double* x, uint32_t count) {
  Channel& ch = channel_[c];
  // Frames before the first that the next output reads are done with.
  const int64_t keep_from = std::min(FirstInput(ch.next), ch.base + static_cast<int64_t>(ch.used));
  if (keep_from > ch.base) {
    const size_t drop = static_cast<size_t>(keep_from - ch.base);
    std::memmove(ch.history.data(), ch.history.data() + drop, (ch.used - drop) * sizeof(double));
    ch.used -= drop;
    ch.base = keep_from;
  }
  // Room for the frames and for the reads of T past the last one.
  if (ch.used + count + taps_ > ch.history.size()) ch.history.resize(ch.used + count + taps_);
  if (x) {
    std::memcpy(ch.history.data() + ch.used, x, count * sizeof(double));
  } else {
    std::fill(ch.history.data() + ch.used, ch.history.data() + ch.used + count, 0.0);
  }
  ch.used += count;
}

void RateConverter::Compute(uint32_t c, uint64_t first, uint32_t count, double* y) const {
  if (count == 0) return;
  const Channel& ch = channel_[c];
  const int64_t first_index = FirstInput(first) - ch.base;
  if (!folded_.empty()) {
    ComputeFolded(folded_.data(), taps_, plan_.M, ch.history.data(), first_index, count, y);
  } else if (exact_) {
    ComputeExact(table_.data(), taps_, plan_.L, plan_.M, ch.history.data(), first_index, first,
                 count, y);
  } else {
    ComputeInterpolated(table_.data(), taps_, rows_, plan_.L, plan_.M, ch.history.data(),
                        first_index, first, count, y);
  }
}

}  // namespace sondrix
