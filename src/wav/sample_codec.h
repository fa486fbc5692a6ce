// One sample of any format the program reads and writes, in the format's own
// units: the integer of 8-bit (byte - 128), 16-, 24- and 32-bit PCM, or the
// value of 32- and 64-bit IEEE float. Little-endian, whatever the machine.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "wav/wav_format.h"

namespace sondrix {

inline uint32_t LoadLe(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(p[b]) << (8 * b);
  return v;
}

// The sample formats, so that a loop can be made for each (WithSampleKind)
// instead of asking the format at every sample.
enum class SampleKind { kU8, kS16, kS24, kS32, kF32, kF64 };

template <SampleKind K>
inline double ReadAs(const uint8_t* p) {
  if constexpr (K == SampleKind::kU8) {
    return static_cast<int>(p[0]) - 128;
  } else if constexpr (K == SampleKind::kS16) {
    return static_cast<int16_t>(static_cast<uint16_t>(LoadLe(p, 2)));
  } else if constexpr (K == SampleKind::kS24) {
    return static_cast<int32_t>(LoadLe(p, 3) << 8) >> 8;
  } else if constexpr (K == SampleKind::kS32) {
    return static_cast<int32_t>(LoadLe(p, 4));
  } else if constexpr (K == SampleKind::kF32) {
    const uint32_t bits = LoadLe(p, 4);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  } else {
    const uint64_t bits = LoadLe(p, 4) | (static_cast<uint64_t>(LoadLe(p + 4, 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
}

// Stores v, which for the integer formats is a whole number inside the
// format's range (the caller has truncated, rounded or clipped it).
template <SampleKind K>
inline void StoreAs(uint8_t* p, double v) {
  if constexpr (K == SampleKind::kF32) {
    const float narrow = static_cast<float>(v);
    uint32_t bits;
    std::memcpy(&bits, &narrow, sizeof bits);
    for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(bits >> (8 * b));
  } else if constexpr (K == SampleKind::kF64) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 8; ++b) p[b] = static_cast<uint8_t>(bits >> (8 * b));
  } else if constexpr (K == SampleKind::kU8) {
    p[0] = static_cast<uint8_t>(static_cast<int64_t>(v) + 128);
  } else {
    constexpr int bytes = K == SampleKind::kS16 ? 2 : K == SampleKind::kS24 ? 3 : 4;
    const uint64_t i = static_cast<uint64_t>(static_cast<int64_t>(v));
    for (int b = 0; b < bytes; ++b) p[b] = static_cast<uint8_t>(i >> (8 * b));
  }
}

// Calls fn with the format's kind as a constant (std::integral_constant).
template <typename Fn>
inline decltype(auto) WithSampleKind(const WavFormat& f, Fn&& fn) {
  using K = SampleKind;
  if (IsFloat(f)) {
    if (f.wBitsPerSample == 32) return fn(std::integral_constant<K, K::kF32>{});
    return fn(std::integral_constant<K, K::kF64>{});
  }
  switch (f.wBitsPerSample) {
    case 8: return fn(std::integral_constant<K, K::kU8>{});
    case 16: return fn(std::integral_constant<K, K::kS16>{});
    case 24: return fn(std::integral_constant<K, K::kS24>{});
    default: return fn(std::integral_constant<K, K::kS32>{});
  }
}

inline double ReadNative(const uint8_t* p, const WavFormat& f) {
  return WithSampleKind(f, [p](auto kind) { return ReadAs<decltype(kind)::value>(p); });
}

inline void StoreNative(uint8_t* p, double v, const WavFormat& f) {
  WithSampleKind(f, [p, v](auto kind) { StoreAs<decltype(kind)::value>(p, v); });
}

// Bytes of one sample.
inline uint32_t SampleBytes(const WavFormat& f) { return f.wBitsPerSample / 8u; }

}  // namespace sondrix
