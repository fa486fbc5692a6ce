// Reading and writing one PCM frame (one sample per channel) of 8- or 16-bit
// data. Values are signed: 8-bit bytes are centred on 0 (byte - 128).
#pragma once

#include <cmath>
#include <cstdint>

#include "wav/wav_format.h"

namespace sondrix {

// 32767 for 16-bit data, 127 otherwise.
inline int FullScale(const WavFormat& fmt) { return fmt.wBitsPerSample == 16 ? 32767 : 127; }

// The channels of the frame at p; with one channel second is 0.
inline void ReadFrame(const uint8_t* p, const WavFormat& fmt, int& first, int& second) {
  if (fmt.wBitsPerSample == 16) {
    first = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    second = fmt.nChannels == 2 ? static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8))) : 0;
  } else {
    first = static_cast<int>(p[0]) - 128;
    second = fmt.nChannels == 2 ? static_cast<int>(p[1]) - 128 : 0;
  }
}

// Stores the channels present with no bound check: the low 16 bits of each
// value, or for 8-bit data the low 8 bits plus 128 (modulo 256).
inline void WriteFrame(uint8_t* p, int first, int second, const WavFormat& fmt) {
  if (fmt.wBitsPerSample == 16) {
    p[0] = static_cast<uint8_t>(first & 0xFF);
    p[1] = static_cast<uint8_t>((first >> 8) & 0xFF);
    if (fmt.nChannels == 2) {
      p[2] = static_cast<uint8_t>(second & 0xFF);
      p[3] = static_cast<uint8_t>((second >> 8) & 0xFF);
    }
  } else {
    p[0] = static_cast<uint8_t>((first + 128) & 0xFF);
    if (fmt.nChannels == 2) p[1] = static_cast<uint8_t>((second + 128) & 0xFF);
  }
}

// A magnitude at or above bound becomes bound - 1 with its sign (counted),
// then the frame is stored as by WriteFrame.
inline void WriteFrameClipped(uint8_t* p, int first, int second, int bound, uint32_t* clip_count,
                              const WavFormat& fmt) {
  auto clip = [&](int v) {
    if (v >= bound) {
      ++*clip_count;
      return bound - 1;
    }
    if (v <= -bound) {
      ++*clip_count;
      return 1 - bound;
    }
    return v;
  };
  first = clip(first);
  if (fmt.nChannels == 2) second = clip(second);
  WriteFrame(p, first, second, fmt);
}

// Truncation toward zero for the gain stages: a value that is not finite, or
// lies beyond the int range, must not reach the integer conversion.
inline int TruncToInt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// trunc(x * g).
inline int ScaleSample(double x, double g) { return TruncToInt(x * g); }

}  // namespace sondrix
