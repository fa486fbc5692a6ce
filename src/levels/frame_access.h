// Reading and writing one frame (one sample per channel) of any format, at
// the engines' scale (see EngineScale): 8-bit bytes are centred on 0 (byte -
// 128), 16-bit samples are their integers, the wider formats come at the
// 16-bit scale with their fraction.
#pragma once

#include <cmath>
#include <cstdint>

#include "wav/sample_codec.h"
#include "wav/wav_format.h"

namespace sondrix {

// Truncation toward zero for the gain stages: a value that is not finite, or
// lies beyond the int range, must not reach the integer conversion.
inline int TruncToInt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The channels of the frame at p; with one channel second is 0.
inline void ReadFrame(const uint8_t* p, const WavFormat& fmt, double& first, double& second) {
  const double scale = EngineScale(fmt);
  first = ReadNative(p, fmt) * scale;
  second = fmt.nChannels == 2 ? ReadNative(p + SampleBytes(fmt), fmt) * scale : 0.0;
}

// Calls visit(first, second) for every whole frame of bytes with the values
// ReadFrame gives; the format is asked once, not at every sample.
template <typename Visit>
inline void ForEachFrame(const uint8_t* chunk, uint32_t bytes, const WavFormat& fmt, Visit&& visit) {
  const uint32_t align = fmt.nBlockAlign;
  const uint32_t step = SampleBytes(fmt);
  const double scale = EngineScale(fmt);
  const bool stereo = fmt.nChannels == 2;
  WithSampleKind(fmt, [&](auto kind) {
    constexpr SampleKind K = decltype(kind)::value;
    if (stereo) {
      for (uint32_t j = 0; j + align <= bytes; j += align) {
        const double first = ReadAs<K>(chunk + j) * scale;
        visit(first, ReadAs<K>(chunk + j + step) * scale);
      }
    } else {
      for (uint32_t j = 0; j + align <= bytes; j += align) visit(ReadAs<K>(chunk + j) * scale, 0.0);
    }
  });
}

// The whole frames of bytes as interleaved doubles at full scale +-1.0 (one
// value per channel present), from the engines' scale: 8-bit data at its
// own, every other format at the 16-bit scale. Returns the frame count.
inline uint32_t FramesToUnit(const uint8_t* chunk, uint32_t bytes, const WavFormat& fmt, double* out) {
  const uint32_t align = fmt.nBlockAlign;
  const double scale = fmt.wBitsPerSample == 8 ? 1.0 / 128.0 : 1.0 / 32768.0;
  const bool stereo = fmt.nChannels == 2;
  if (IsClassicPcm(fmt) && fmt.wBitsPerSample == 16) {
    // The common case read directly: the same values as through ReadFrame.
    const uint32_t values = bytes / align * fmt.nChannels;
    for (uint32_t i = 0; i < values; ++i) {
      const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(chunk[2 * i] | (chunk[2 * i + 1] << 8)));
      out[i] = v * scale;
    }
    return bytes / align;
  }
  uint32_t frames = 0;
  for (uint32_t j = 0; j + align <= bytes; j += align, ++frames) {
    double a, b;
    ReadFrame(chunk + j, fmt, a, b);
    *out++ = a * scale;
    if (stereo) *out++ = b * scale;
  }
  return frames;
}

namespace frame_detail {

// One value in the format's own units, truncated toward zero for the
// integer formats; with clip_count an integer at or above full scale
// becomes full scale - 1 with its sign (counted), and a float beyond it is
// counted and kept. 8- and 16-bit keep their low bits without clip_count;
// the wider integers saturate. K is the kind of the format, L its
// NativeFullScale and to_native the inverse of its EngineScale: a power of
// two, so the product is the exact quotient.
template <SampleKind K>
inline double StoredAs(double v, double L, double to_native, uint32_t* clip_count) {
  if constexpr (K == SampleKind::kF32 || K == SampleKind::kF64) {
    v *= to_native;
    if (clip_count && std::fabs(v) > L) ++*clip_count;
    return v;
  } else if constexpr (K == SampleKind::kU8 || K == SampleKind::kS16) {
    const int bound = static_cast<int>(L);
    int i = TruncToInt(v);
    if (clip_count && i >= bound) {
      ++*clip_count;
      i = bound - 1;
    } else if (clip_count && i <= -bound) {
      ++*clip_count;
      i = 1 - bound;
    }
    // Modulo the width, as the classic formats always stored it.
    constexpr int bits = K == SampleKind::kU8 ? 8 : 16;
    const uint32_t low = static_cast<uint32_t>(i) & ((1u << bits) - 1u);
    const int32_t wrapped = static_cast<int32_t>(low << (32 - bits)) >> (32 - bits);
    return wrapped;
  } else {
    v = std::isfinite(v) ? std::trunc(v * to_native) : 0.0;
    if (clip_count && v >= L) {
      ++*clip_count;
      return L - 1;
    }
    if (clip_count && v <= -L) {
      ++*clip_count;
      return 1 - L;
    }
    return v > L ? L : v < -L - 1 ? -L - 1 : v;
  }
}

inline double Stored(double v, const WavFormat& fmt, uint32_t* clip_count) {
  const double L = NativeFullScale(fmt);
  const double to_native = 1.0 / EngineScale(fmt);
  return WithSampleKind(fmt, [&](auto kind) {
    return StoredAs<decltype(kind)::value>(v, L, to_native, clip_count);
  });
}

}  // namespace frame_detail

// ReadFrame and WriteFrameClipped for one format whose kind K is fixed, so
// that a loop over frames does not ask the format at every sample: the same
// values.
template <SampleKind K>
struct FrameCodecOf {
  explicit FrameCodecOf(const WavFormat& f)
      : step(SampleBytes(f)), stereo(f.nChannels == 2), scale(EngineScale(f)),
        full(NativeFullScale(f)), to_native(1.0 / EngineScale(f)) {}
  void Read(const uint8_t* p, double& first, double& second) const {
    first = ReadAs<K>(p) * scale;
    second = stereo ? ReadAs<K>(p + step) * scale : 0.0;
  }
  void WriteClipped(uint8_t* p, double first, double second, uint32_t* clip_count) const {
    StoreAs<K>(p, frame_detail::StoredAs<K>(first, full, to_native, clip_count));
    if (stereo) StoreAs<K>(p + step, frame_detail::StoredAs<K>(second, full, to_native, clip_count));
  }
  uint32_t step;
  bool stereo;
  double scale, full, to_native;
};

// Stores the channels present (see frame_detail::Stored) with no bound check.
inline void WriteFrame(uint8_t* p, double first, double second, const WavFormat& fmt) {
  StoreNative(p, frame_detail::Stored(first, fmt, nullptr), fmt);
  if (fmt.nChannels == 2) StoreNative(p + SampleBytes(fmt), frame_detail::Stored(second, fmt, nullptr), fmt);
}

// The same with the bound at full scale: an integer magnitude at or above it
// becomes full scale - 1 with its sign, and every value beyond it is counted
// (float keeps it).
inline void WriteFrameClipped(uint8_t* p, double first, double second, uint32_t* clip_count,
                              const WavFormat& fmt) {
  StoreNative(p, frame_detail::Stored(first, fmt, clip_count), fmt);
  if (fmt.nChannels == 2) {
    StoreNative(p + SampleBytes(fmt), frame_detail::Stored(second, fmt, clip_count), fmt);
  }
}

}  // namespace sondrix
