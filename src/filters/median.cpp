#include "filters/median.h"
#include "filters/simd_clones.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace sondrix {

void MedianInit(MedianEntry* window, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) window[i] = MedianEntry{0.0, static_cast<int32_t>(i)};
}

namespace {

inline void MoveEntry(MedianEntry* w, uint32_t to, uint32_t from) {
  w[to].value = w[from].value;
  w[to].age = w[from].age;
}

inline double Push(MedianEntry* w, uint32_t length, double v) {
  // One sweep: find the oldest, age everything, and find the last value <= v
  // (one past it in `last`, 0 when there is none). In ascending order those
  // values are a prefix; a NaN in the window breaks the order, and the new
  // value still goes after the last of them.
  uint32_t oldest = 0;
  uint32_t last = 0;
  for (uint32_t i = 0; i < length; ++i) {
    oldest = w[i].age == 0 ? i : oldest;
    --w[i].age;
    last = w[i].value <= v ? i + 1 : last;
  }
  // Insertion point among the entries that stay; those between it and the
  // removed entry move by one.
  const uint32_t at = oldest < last ? last - 1 : last;
  for (uint32_t i = oldest; i < at; ++i) MoveEntry(w, i, i + 1);
  for (uint32_t i = oldest; i > at; --i) MoveEntry(w, i, i - 1);
  w[at].value = v;
  w[at].age = static_cast<int32_t>(length) - 1;
  return w[length / 2].value;
}

}  // namespace

double MedianPush(MedianEntry* w, uint32_t length, double v) { return Push(w, length, v); }

namespace {

typedef double Vec4 __attribute__((vector_size(32)));
typedef int64_t Mask4 __attribute__((vector_size(32)));

// Short windows: every output is the middle of its L inputs sorted by an
// odd-even transposition network, four outputs at a time. It swaps only
// neighbours and never equal values, so it sorts stably: values, and among
// equal values (+0 and -0) the order of arrival, come out as the window
// holds them, and so does the median. A NaN orders nothing: a window in
// which the NaN has left may still be out of order, and the network would
// give other values. So the network takes a block only while the window is
// in ascending order and the block holds no NaN; from a NaN on, the block
// goes value by value.
constexpr uint32_t kNetworkMax = kPcmMedianMaxLength;
constexpr uint32_t kChunk = 1024;

template <typename T>
inline void CompareExchange(T& a, T& b) {
  const T lo = b < a ? b : a;
  const T hi = b < a ? a : b;
  a = lo;
  b = hi;
}

template <uint32_t L, typename T>
inline void NetworkSort(T* v) {
  // Unrolled completely, so the values stay in registers.
#pragma GCC unroll 16
  for (uint32_t round = 0; round < L; ++round)
#pragma GCC unroll 8
    for (uint32_t i = round % 2; i + 1 < L; i += 2) CompareExchange(v[i], v[i + 1]);
}

// outputs t = 0..count-1 of median(e[t .. t+L-1]) into out.
template <uint32_t L>
__attribute__((always_inline)) inline void NetworkRun(const double* e, double* out,
                                                      uint32_t count) {
  uint32_t t = 0;
  for (; t + 4 <= count; t += 4) {
    Vec4 v[L];
#pragma GCC unroll 16
    for (uint32_t i = 0; i < L; ++i) std::memcpy(&v[i], e + t + i, sizeof(Vec4));
    NetworkSort<L>(v);
    std::memcpy(out + t, &v[L / 2], sizeof(Vec4));
  }
  for (; t < count; ++t) {
    double v[L];
#pragma GCC unroll 16
    for (uint32_t i = 0; i < L; ++i) v[i] = e[t + i];
    NetworkSort<L>(v);
    out[t] = v[L / 2];
  }
}

// run.template operator()<L>() for the window length L, 3 .. kNetworkMax:
// each length its own unrolled network.
template <typename Run, uint32_t... Ls>
__attribute__((always_inline)) inline void ForLength(uint32_t length, const Run& run,
                                                     std::integer_sequence<uint32_t, Ls...>) {
  (void)((length == Ls + 3 ? (run.template operator()<Ls + 3>(), true) : false) || ...);
}

template <typename Run>
__attribute__((always_inline)) inline void ForLength(uint32_t length, const Run& run) {
  ForLength(length, run, std::make_integer_sequence<uint32_t, kNetworkMax - 2>{});
}

// Median of five by selection: of two sorted pairs, the smaller low and the
// larger high fall outside the middle, and the median is that of the other
// two and the fifth value. It picks one of equal values by another rule
// than the sorting network, which only matters for +0 against -0, so it
// takes only chunks without a -0.
//
// Each of min and max on its own (by other comparisons), so that each is
// one instruction. Written through references: a vector return would
// change the ABI in the build without AVX.
template <typename T>
__attribute__((always_inline)) inline void Lower(const T& a, const T& b, T& out) {
  out = a < b ? a : b;
}
template <typename T>
__attribute__((always_inline)) inline void Higher(const T& a, const T& b, T& out) {
  out = b < a ? a : b;
}

template <typename T>
__attribute__((always_inline)) inline void Median5(const T& a, const T& b, const T& c,
                                                   const T& d, const T& e, T& m) {
  T l1, l2, h1, h2, lo, hi;
  Lower(a, b, l1);
  Lower(c, d, l2);
  Higher(a, b, h1);
  Higher(c, d, h2);
  Higher(l1, l2, lo);  // the larger low
  Lower(h1, h2, hi);   // the smaller high
  Lower(lo, hi, l1);
  Higher(lo, hi, h1);
  Lower(h1, e, h2);
  Higher(l1, h2, m);
}

__attribute__((always_inline)) inline void Median5Run(const double* e, double* out,
                                                      uint32_t count) {
  uint32_t t = 0;
  for (; t + 4 <= count; t += 4) {
    Vec4 v[5];
#pragma GCC unroll 5
    for (uint32_t i = 0; i < 5; ++i) std::memcpy(&v[i], e + t + i, sizeof(Vec4));
    Vec4 m;
    Median5(v[0], v[1], v[2], v[3], v[4], m);
    std::memcpy(out + t, &m, sizeof m);
  }
  for (; t < count; ++t) Median5(e[t], e[t + 1], e[t + 2], e[t + 3], e[t + 4], out[t]);
}

inline bool IsNegativeZero(double v) { return v == 0.0 && std::signbit(v); }

// Copies n values and tells whether one of them is a NaN (bit 1) or a -0 (bit 2).
__attribute__((always_inline)) inline unsigned CopyFindingNan(double* to, const double* from,
                                                            uint32_t n) {
  Mask4 nan = {};
  Mask4 negzero = {};
  const Mask4 sign = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Vec4 v;
    std::memcpy(&v, from + i, sizeof v);
    Mask4 bits;
    std::memcpy(&bits, &v, sizeof bits);
    nan |= v != v;
    negzero |= bits == sign;
    std::memcpy(to + i, &v, sizeof v);
  }
  bool found = nan[0] || nan[1] || nan[2] || nan[3];
  bool zero = negzero[0] || negzero[1] || negzero[2] || negzero[3];
  for (; i < n; ++i) {
    to[i] = from[i];
    found |= from[i] != from[i];
    zero |= IsNegativeZero(from[i]);
  }
  return (found ? 1u : 0u) | (zero ? 2u : 0u);
}

// One chunk: its n inputs from `block` into e after the last L inputs, then
// their medians back into `block`. False, with nothing written, when one of
// the inputs is a NaN. Lengths 3 .. kNetworkMax; the templates are inlined
// into each clone.
SONDRIX_AVX2_CLONES
bool NetworkChunk(uint32_t length, double* e, double* block, uint32_t n) {
  const unsigned found = CopyFindingNan(e + length, block, n);
  if (found & 1u) return false;
  // A -0 among the last inputs before the chunk counts too.
  if (length == 5 && !(found & 2u) && !IsNegativeZero(e[1]) && !IsNegativeZero(e[2]) &&
      !IsNegativeZero(e[3]) && !IsNegativeZero(e[4])) {
    Median5Run(e + 1, block, n);
    return true;
  }
  ForLength(length, [&]<uint32_t L>() __attribute__((always_inline)) { NetworkRun<L>(e + 1, block, n); });
  return true;
}

// The order the network keeps: ascending values, no NaN. Equal values are in
// arrival order in any window, as each new value goes after every equal one.
bool Ascending(const MedianEntry* w, uint32_t length) {
  for (uint32_t i = 1; i < length; ++i)
    if (!(w[i - 1].value <= w[i].value)) return false;
  return true;
}

// The window of the last L inputs x[0..L-1], oldest first: ages by arrival,
// values in ascending order, equal values in arrival order.
void WindowOf(const double* x, uint32_t length, MedianEntry* w) {
  for (uint32_t r = 0; r < length; ++r) {
    uint32_t i = r;
    for (; i > 0 && w[i - 1].value > x[r]; --i) w[i] = w[i - 1];
    w[i] = MedianEntry{x[r], static_cast<int32_t>(r)};
  }
}

// False when the block is left to the window (see above).
bool NetworkFilterBlock(double* block, uint32_t count, uint32_t length, MedianEntry* w) {
  if (!Ascending(w, length)) return false;
  // e: the last L inputs before the chunk (oldest first), then the chunk.
  double e[kNetworkMax + kChunk];
  for (uint32_t i = 0; i < length; ++i) e[w[i].age] = w[i].value;
  for (uint32_t done = 0; done < count; done += kChunk) {
    const uint32_t n = count - done < kChunk ? count - done : kChunk;
    if (!NetworkChunk(length, e, block + done, n)) {
      WindowOf(e, length, w);
      for (uint32_t j = done; j < count; ++j) block[j] = Push(w, length, block[j]);
      return true;
    }
    for (uint32_t i = 0; i < length; ++i) e[i] = e[n + i];
  }
  WindowOf(e, length, w);
  return true;
}

}  // namespace

void MedianFilterBlock(const BlockView& view, uint32_t length, MedianEntry* window) {
  double* block = view.Front();
  const uint32_t count = view.count;
  if (count == 0) return;
  if (length >= 3 && length <= kNetworkMax && NetworkFilterBlock(block, count, length, window)) {
    return;
  }
  for (uint32_t j = 0; j < count; ++j) block[j] = Push(window, length, block[j]);
}

}  // namespace sondrix

namespace sondrix {
namespace {

// Samples as 16 or 32 lanes of one AVX2 register: min and max of whole
// registers, sixteen or thirty-two medians at a time.
typedef int16_t I16x16 __attribute__((vector_size(32)));
typedef uint8_t U8x32 __attribute__((vector_size(32)));


// The median of the L values at src, src - C, ..., src - (L - 1) C into m.
// Equal integers cannot be told apart, so the order of the inputs is free.
template <uint32_t L, typename T, typename S>
__attribute__((always_inline)) inline void MedianOfTaps(const S* src, ptrdiff_t C, T& m) {
  T v[L];
#pragma GCC unroll 16
  for (uint32_t j = 0; j < L; ++j) {
    std::memcpy(&v[j], src - static_cast<ptrdiff_t>(j) * C, sizeof(T));
  }
  if constexpr (L == 5) {
    Median5(v[0], v[1], v[2], v[3], v[4], m);
  } else {
    NetworkSort<L>(v);
    m = v[L / 2];
  }
}

// out[i] for i < n from src[i], src[i - C], ... (all readable).
template <uint32_t L, typename S, typename V>
__attribute__((always_inline)) inline void PcmMedianRun(const S* src, S* out, uint32_t n,
                                                        uint32_t C) {
  constexpr uint32_t lanes = sizeof(V) / sizeof(S);
  uint32_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    V m;
    MedianOfTaps<L>(src + i, C, m);
    std::memcpy(out + i, &m, sizeof m);
  }
  for (; i < n; ++i) {
    S m;
    MedianOfTaps<L>(src + i, C, m);
    std::memcpy(out + i, &m, sizeof m);
  }
}

// The samples as S (int16_t or uint8_t, both ordered as the sample values);
// n values, h = (length - 1) * C of them in history.
template <typename S, typename V>
__attribute__((always_inline)) inline void PcmMedianBlock(const uint8_t* in, uint8_t* out,
                                                          uint32_t n, uint32_t C, uint32_t length,
                                                          uint8_t* history) {
  const uint32_t h = (length - 1) * C;
  // The first h outputs reach back into the history: from a copy of it
  // followed by the first inputs. The rest read the block alone.
  S head[4 * kPcmMedianMaxLength];
  const uint32_t m = n < h ? n : h;
  std::memcpy(head, history, h * sizeof(S));
  std::memcpy(head + h, in, m * sizeof(S));
  S* const to = reinterpret_cast<S*>(out);
  const S* const rest = reinterpret_cast<const S*>(in) + m;
  ForLength(length, [&]<uint32_t L>() __attribute__((always_inline)) {
    PcmMedianRun<L, S, V>(head + h, to, m, C);
    if (n > m) PcmMedianRun<L, S, V>(rest, to + m, n - m, C);
  });
  // The last h samples of history and block.
  if (n >= h) {
    std::memcpy(history, in + (n - h) * sizeof(S), h * sizeof(S));
  } else {
    std::memmove(history, history + n * sizeof(S), (h - n) * sizeof(S));
    std::memcpy(history + (h - n) * sizeof(S), in, n * sizeof(S));
  }
}

}  // namespace

SONDRIX_AVX2_CLONES
void MedianFilterPcm(const uint8_t* in, uint8_t* out, uint32_t frames, uint32_t channels,
                     uint32_t bits, uint32_t length, uint8_t* history) {
  const uint32_t n = frames * channels;
  if (bits == 16) {
    PcmMedianBlock<int16_t, I16x16>(in, out, n, channels, length, history);
  } else {
    PcmMedianBlock<uint8_t, U8x32>(in, out, n, channels, length, history);
  }
}

}  // namespace sondrix
