#include "filters/median.h"
#include "platform/cpu.h"

#include <cstddef>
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
  // One sweep: find the oldest, age everything, and count the values <= v
  // (ascending order makes them a prefix, so the count is one past the last
  // of them).
  uint32_t oldest = 0;
  uint32_t notAbove = 0;
  for (uint32_t i = 0; i < length; ++i) {
    oldest = w[i].age == 0 ? i : oldest;
    --w[i].age;
    notAbove += w[i].value <= v ? 1u : 0u;
  }
  // Insertion point among the entries that stay; those between it and the
  // removed entry move by one.
  const uint32_t at = oldest < notAbove ? notAbove - 1 : notAbove;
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

// Short windows: every output is the middle of its L inputs sorted by an
// odd-even transposition network, four outputs at a time. The values come
// out the same as from the running window (a median does not depend on how
// it is found); the window is rebuilt from the last inputs afterwards.
constexpr uint32_t kNetworkMax = 15;
constexpr uint32_t kChunk = 1024;

template <typename T>
inline void CompareExchange(T& a, T& b) {
  const T lo = a < b ? a : b;
  const T hi = a < b ? b : a;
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

template <uint32_t... Ls>
__attribute__((always_inline)) inline void NetworkDispatch(uint32_t length, const double* e,
                                                           double* out, uint32_t count,
                                                           std::integer_sequence<uint32_t, Ls...>) {
  (void)((length == Ls + 3 ? (NetworkRun<Ls + 3>(e, out, count), true) : false) || ...);
}

// Lengths 3 .. kNetworkMax; the templates are inlined into each clone.
SONDRIX_AVX2_CLONES
void NetworkBlock(uint32_t length, const double* e, double* out, uint32_t count) {
  NetworkDispatch(length, e, out, count, std::make_integer_sequence<uint32_t, kNetworkMax - 2>{});
}

void NetworkFilterBlock(double* block, uint32_t count, uint32_t length, MedianEntry* w) {
  // e: the last L - 1 inputs before the chunk (oldest first), then the chunk.
  double e[kNetworkMax - 1 + kChunk];
  for (uint32_t i = 0; i < length; ++i)
    if (w[i].age > 0) e[w[i].age - 1] = w[i].value;
  const uint32_t keep = length - 1;
  for (uint32_t done = 0; done < count; done += kChunk) {
    const uint32_t n = count - done < kChunk ? count - done : kChunk;
    std::memcpy(e + keep, block + done, n * sizeof(double));
    NetworkBlock(length, e, block + done, n);
    // The last L inputs, oldest first, become the window: ages by arrival,
    // values in ascending order, equal values in arrival order.
    if (done + n == count) {
      const double* last = e + n - 1;
      for (uint32_t r = 0; r < length; ++r) {
        uint32_t i = r;
        for (; i > 0 && w[i - 1].value > last[r]; --i) w[i] = w[i - 1];
        w[i] = MedianEntry{last[r], static_cast<int32_t>(r)};
      }
    }
    std::memmove(e, e + n, keep * sizeof(double));
  }
}

}  // namespace

void MedianFilterBlock(double* buffer, uint32_t count, uint32_t length, uint32_t slot, uint32_t d,
                       MedianEntry* window) {
  double* block = buffer + static_cast<size_t>(slot) * d;
  if (count == 0) return;
  if (length >= 3 && length <= kNetworkMax) {
    NetworkFilterBlock(block, count, length, window);
    return;
  }
  for (uint32_t j = 0; j < count; ++j) block[j] = Push(window, length, block[j]);
}

}  // namespace sondrix
