#include "filters/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "filters/simd_clones.h"
#include "filters/vector_lanes.h"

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
// Outputs of one row computed together, at most: both kernels' groups
// divide it.
constexpr uint64_t kGrain = 12;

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
typedef double Lanes8 __attribute__((vector_size(64)));

// A sum of T terms (T a multiple of 8) is formed the same way on every
// machine and in every grouping: term u goes to partial sum u mod 8, and the
// eight are added pairwise at the end (Reduce).
[[gnu::always_inline]] inline Lanes Reverse(Lanes v) {
  return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// The eight partial sums as two vectors of four (the base and AVX2 builds)
// or as one of eight (AVX-512); the same additions in the same order either
// way, so both give the same bits. G outputs share each load of a row.
struct Narrow {
  static constexpr int G = 6;
  struct Acc { Lanes lo, hi; };
  struct Row { Lanes lo, hi; };
  static Acc Zero() { return {Lanes{0.0, 0.0, 0.0, 0.0}, Lanes{0.0, 0.0, 0.0, 0.0}}; }
  [[gnu::always_inline]] static Row LoadRow(const double* r) {
    return {Load<Lanes>(r), Load<Lanes>(r + 4)};
  }
  [[gnu::always_inline]] static void Add(Acc& a, const Row& c, const double* x) {
    a.lo += c.lo * Load<Lanes>(x);
    a.hi += c.hi * Load<Lanes>(x + 4);
  }
  // Terms u .. u + 7 of a folded row: x[u + k] + back[-k].
  [[gnu::always_inline]] static void AddFolded(Acc& a, const Row& c, const double* x,
                                               const double* back) {
    a.lo += c.lo * (Load<Lanes>(x) + Reverse(Load<Lanes>(back - 3)));
    a.hi += c.hi * (Load<Lanes>(x + 4) + Reverse(Load<Lanes>(back - 7)));
  }
  [[gnu::always_inline]] static double Sum(const Acc& a) { return Reduce(a.lo, a.hi); }
};

struct Wide {
  static constexpr int G = 12;
  typedef Lanes8 Acc;
  typedef Lanes8 Row;
  static Acc Zero() { return Lanes8{}; }
  [[gnu::always_inline]] static Row LoadRow(const double* r) { return Load<Lanes8>(r); }
  [[gnu::always_inline]] static void Add(Acc& a, const Row& c, const double* x) {
    a += c * Load<Lanes8>(x);
  }
  [[gnu::always_inline]] static void AddFolded(Acc& a, const Row& c, const double* x,
                                               const double* back) {
    const Lanes8 b = Load<Lanes8>(back - 7);
    a += c * (Load<Lanes8>(x) + __builtin_shufflevector(b, b, 7, 6, 5, 4, 3, 2, 1, 0));
  }
  [[gnu::always_inline]] static double Sum(const Acc& a) {
    return Reduce(Lanes{a[0], a[1], a[2], a[3]}, Lanes{a[4], a[5], a[6], a[7]});
  }
};

// N outputs of one row, their inputs `step` apart, into y[0], y[y_step]...
struct RowDots {
template <class K, int N>
[[gnu::always_inline]] static void Run(const double* r, const double* x, int64_t step,
                                       uint32_t taps, double* y, int64_t y_step) {
  typename K::Acc a[N];
#pragma GCC unroll 16
  for (int g = 0; g < N; ++g) a[g] = K::Zero();
  for (uint32_t u = 0; u < taps; u += 8) {
    const typename K::Row c = K::LoadRow(r + u);
#pragma GCC unroll 16
    for (int g = 0; g < N; ++g) K::Add(a[g], c, x + g * step + u);
  }
#pragma GCC unroll 16
  for (int g = 0; g < N; ++g) y[g * y_step] = K::Sum(a[g]);
}
};

// One row, symmetric about its term T / 2 - 1 (a conversion by a whole
// factor downwards): the two inputs of a coefficient are added first, which
// takes a quarter of the arithmetic off. Row f holds the first T / 2 terms,
// the last of them halved, as it meets its own input twice; term T - 1 is 0.
struct FoldedDots {
template <class K, int N>
[[gnu::always_inline]] static void Run(const double* f, const double* x, int64_t step,
                                       uint32_t taps, double* y, int64_t) {
  typename K::Acc a[N];
#pragma GCC unroll 16
  for (int g = 0; g < N; ++g) a[g] = K::Zero();
  const double* back = x + taps - 2;  // the partner of input u is back - u
  for (uint32_t u = 0; u < taps / 2; u += 8) {
    const typename K::Row c = K::LoadRow(f + u);
#pragma GCC unroll 16
    for (int g = 0; g < N; ++g) K::AddFolded(a[g], c, x + g * step + u, back + g * step - u);
  }
#pragma GCC unroll 16
  for (int g = 0; g < N; ++g) y[g] = K::Sum(a[g]);
}
};

// n outputs of one row: groups of K::G, then one group of the rest.
template <class K, class Dots, int N = K::G - 1>
[[gnu::always_inline]] inline void RestDots(const double* r, const double* x, int64_t step,
                                            uint32_t taps, uint64_t n, double* y,
                                            int64_t y_step) {
  if constexpr (N > 0) {
    if (n == N) return Dots::template Run<K, N>(r, x, step, taps, y, y_step);
    RestDots<K, Dots, N - 1>(r, x, step, taps, n, y, y_step);
  }
}

template <class K, class Dots>
[[gnu::always_inline]] inline void GroupDots(const double* r, const double* x, int64_t step,
                                             uint32_t taps, uint64_t n, double* y,
                                             int64_t y_step) {
  uint64_t b = 0;
  for (; b + K::G <= n; b += K::G) {
    Dots::template Run<K, K::G>(r, x + b * step, step, taps, y + b * y_step, y_step);
  }
  RestDots<K, Dots>(r, x + b * step, step, taps, n - b, y + b * y_step, y_step);
}

template <class K>
[[gnu::always_inline]] inline void Folded(const double* f, uint32_t taps, int64_t M,
                                          const double* x, uint32_t count, double* y) {
  GroupDots<K, FoldedDots>(f, x, M, taps, count, y, 1);
}

// Outputs j and j + L use the same row against inputs M apart. The outputs
// go in tiles of kGrain * L, so that every row of a tile serves the same
// number of them and the tile's inputs stay in the nearest cache.
template <class K>
[[gnu::always_inline]] inline void Exact(const double* table, uint32_t taps, int64_t L, int64_t M,
                                         const double* x, uint64_t first, uint32_t count,
                                         double* y) {
  const uint64_t l = static_cast<uint64_t>(L), m = static_cast<uint64_t>(M);
  const uint64_t q0 = first * m / l;
  for (uint64_t done = 0; done < count;) {
    const uint64_t part = std::min<uint64_t>(kGrain * l, count - done);
    const uint64_t phases = std::min<uint64_t>(l, part);
    for (uint64_t a = 0; a < phases; ++a) {
      const uint64_t j = first + done + a;
      const double* r = table + (j * m) % l * taps;
      // x is the input of output `first`; output j reads its inputs from
      // floor(j M / L) - floor(first M / L) frames further on.
      const double* xj = x + static_cast<int64_t>(j * m / l - q0);
      const uint64_t n = (part - a + l - 1) / l;
      GroupDots<K, RowDots>(r, xj, M, taps, n, y + done + a, L);
    }
    done += part;
  }
}

SONDRIX_AVX2_CLONES
void ComputeFolded(const double* f, uint32_t taps, int64_t M, const double* x, uint32_t count,
                   double* y) {
  Folded<Narrow>(f, taps, M, x, count, y);
}

SONDRIX_AVX2_CLONES
void ComputeExact(const double* table, uint32_t taps, int64_t L, int64_t M, const double* x,
                  uint64_t first, uint32_t count, double* y) {
  Exact<Narrow>(table, taps, L, M, x, first, count, y);
}

#if SONDRIX_HAVE_AVX512
SONDRIX_AVX512
void ComputeFoldedWide(const double* f, uint32_t taps, int64_t M, const double* x,
                       uint32_t count, double* y) {
  Folded<Wide>(f, taps, M, x, count, y);
}

SONDRIX_AVX512
void ComputeExactWide(const double* table, uint32_t taps, int64_t L, int64_t M, const double* x,
                      uint64_t first, uint32_t count, double* y) {
  Exact<Wide>(table, taps, L, M, x, first, count, y);
}
#endif

[[gnu::always_inline]] inline double Dot(const double* r, const double* x, uint32_t taps) {
  Narrow::Acc a = Narrow::Zero();
  for (uint32_t u = 0; u < taps; u += 8) Narrow::Add(a, Narrow::LoadRow(r + u), x + u);
  return Narrow::Sum(a);
}

SONDRIX_AVX2_CLONES
void ComputeInterpolated(const double* table, uint32_t taps, uint64_t rows, int64_t L, int64_t M,
                         const double* x0, uint64_t first, uint32_t count, double* y) {
  const uint64_t q0 = first * static_cast<uint64_t>(M) / static_cast<uint64_t>(L);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = (first + i) * static_cast<uint64_t>(M);
    const uint64_t q = at / static_cast<uint64_t>(L);
    const uint64_t phase = (at % static_cast<uint64_t>(L)) * (rows - 1);
    const uint64_t k = phase / static_cast<uint64_t>(L);
    const double f = static_cast<double>(phase % static_cast<uint64_t>(L)) / static_cast<double>(L);
    const double* x = x0 + static_cast<int64_t>(q - q0);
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
  UseWide(true);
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
  // A tile of the exact table's kernel; only while it is not too long to share out.
  grain_ = exact_ && kGrain * plan_.L <= 4096 ? static_cast<uint32_t>(kGrain * plan_.L) : 1;
  if (plan_.L == 1) {
    folded_.assign(table_.begin(), table_.begin() + taps_ / 2);
    folded_.back() *= 0.5;
  }
}

void RateConverter::UseWide(bool on) { wide_ = on && ProcessorHasAvx512(); }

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
  const double* x = ch.history.data() + (FirstInput(first) - ch.base);
  if (!folded_.empty()) {
#if SONDRIX_HAVE_AVX512
    if (wide_) return ComputeFoldedWide(folded_.data(), taps_, plan_.M, x, count, y);
#endif
    ComputeFolded(folded_.data(), taps_, plan_.M, x, count, y);
  } else if (exact_) {
#if SONDRIX_HAVE_AVX512
    if (wide_) return ComputeExactWide(table_.data(), taps_, plan_.L, plan_.M, x, first, count, y);
#endif
    ComputeExact(table_.data(), taps_, plan_.L, plan_.M, x, first, count, y);
  } else {
    ComputeInterpolated(table_.data(), taps_, rows_, plan_.L, plan_.M, x, first, count, y);
  }
}

}  // namespace sondrix
