// Four packed 24-bit samples at a time through the compilers' vector types: each
// is moved into the top of a 32-bit lane and shifted down with its sign, or
// stored back as its low three bytes. The values are those of ReadAs and
// StoreAs for kS24.
#pragma once

#include <cstdint>
#include <cstring>

namespace sondrix {

typedef uint8_t Byte16 __attribute__((vector_size(16)));
typedef int32_t Int32x4 __attribute__((vector_size(16)));

// The four samples in the first 12 of the 16 bytes at p (all 16 are read).
__attribute__((always_inline)) inline Int32x4 Load24x4(const uint8_t* p) {
  const Byte16 zero = {};
  Byte16 raw;
  std::memcpy(&raw, p, sizeof raw);
  const Byte16 moved =
      __builtin_shufflevector(raw, zero, 16, 0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11);
  Int32x4 v;
  std::memcpy(&v, &moved, sizeof v);
  return v >> 8;
}

// The low three bytes of each lane into the 12 bytes at p.
__attribute__((always_inline)) inline void Store24x4(uint8_t* p, Int32x4 v) {
  Byte16 bytes;
  std::memcpy(&bytes, &v, sizeof bytes);
  const Byte16 packed =
      __builtin_shufflevector(bytes, bytes, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
  std::memcpy(p, &packed, 12);
}

}  // namespace sondrix
