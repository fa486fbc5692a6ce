// Four doubles in one vector, as the polyphase kernels of both resamplers
// use them, and the fixed way their partial sums are added.
#pragma once

#include <cstring>

namespace sondrix {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // helpers are inlined into each variant
typedef double Lanes __attribute__((vector_size(32)));

template <class V = Lanes>
[[gnu::always_inline]] inline V Load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Eight partial sums (two vectors: sum u mod 8 in lane u mod 4 of a0 or a1)
// added the same way on every machine: s[i] + s[i+4], then + s[i+2], then
// + s[i+1].
[[gnu::always_inline]] inline double Reduce(Lanes a0, Lanes a1) {
  const Lanes b = a0 + a1;
  return (b[0] + b[2]) + (b[1] + b[3]);
}
#pragma GCC diagnostic pop

}  // namespace sondrix
