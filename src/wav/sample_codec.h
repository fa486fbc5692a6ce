// One sample of any format the program reads and writes, in the format's own
// units: the integer of 8-bit (byte - 128), 16-, 24- and 32-bit PCM, or the
// value of 32- and 64-bit IEEE float. Little-endian, whatever the machine.
#pragma once

#include <cstdint>
#include <cstring>

#include "wav/wav_format.h"

namespace sondrix {

inline uint32_t LoadLe(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(p[b]) << (8 * b);
  return v;
}

inline double ReadNative(const uint8_t* p, const WavFormat& f) {
  if (IsFloat(f)) {
    if (f.wBitsPerSample == 32) {
      const uint32_t bits = LoadLe(p, 4);
      float v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    const uint64_t bits = LoadLe(p, 4) | (static_cast<uint64_t>(LoadLe(p + 4, 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  switch (f.wBitsPerSample) {
    case 8: return static_cast<int>(p[0]) - 128;
    case 16: return static_cast<int16_t>(static_cast<uint16_t>(LoadLe(p, 2)));
    case 24: return static_cast<int32_t>(LoadLe(p, 3) << 8) >> 8;
    default: return static_cast<int32_t>(LoadLe(p, 4));
  }
}

// Stores v, which for the integer formats is a whole number inside the
// format's range (the caller has truncated, rounded or clipped it).
inline void StoreNative(uint8_t* p, double v, const WavFormat& f) {
  if (IsFloat(f)) {
    if (f.wBitsPerSample == 32) {
      const float narrow = static_cast<float>(v);
      uint32_t bits;
      std::memcpy(&bits, &narrow, sizeof bits);
      for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(bits >> (8 * b));
      return;
    }
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 8; ++b) p[b] = static_cast<uint8_t>(bits >> (8 * b));
    return;
  }
  const int64_t i = static_cast<int64_t>(v);
  if (f.wBitsPerSample == 8) {
    p[0] = static_cast<uint8_t>(i + 128);
    return;
  }
  const uint32_t bytes = f.wBitsPerSample / 8u;
  for (uint32_t b = 0; b < bytes; ++b) p[b] = static_cast<uint8_t>(static_cast<uint64_t>(i) >> (8 * b));
}

// Bytes of one sample.
inline uint32_t SampleBytes(const WavFormat& f) { return f.wBitsPerSample / 8u; }

}  // namespace sondrix
