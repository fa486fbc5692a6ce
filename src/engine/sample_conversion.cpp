#include "engine/sample_conversion.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "filters/simd_clones.h"
#include "wav/packed24.h"
#include "wav/sample_codec.h"

namespace sondrix {

bool PackedPcm(const WavFormat& f) {
  return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

namespace {

// Four lanes at a time through the GCC vector types. Every lane does what the
// scalar code does for its own sample (a product, a comparison, an exact
// integer conversion), so the results do not depend on the vector width.
typedef double Vec4 __attribute__((vector_size(32)));
typedef int64_t Mask4 __attribute__((vector_size(32)));
typedef int32_t I32x4 __attribute__((vector_size(16)));
typedef int16_t I16x4 __attribute__((vector_size(8)));
typedef uint16_t U16x4 __attribute__((vector_size(8)));
typedef uint8_t U8x4 __attribute__((vector_size(4)));


inline double Sample16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline double Sample8(const uint8_t* p) { return static_cast<int>(*p) - 128; }

// Frames of a packed format into the two (or one) destination arrays.
SONDRIX_AVX2_CLONES
void UnpackFrames(const uint8_t* pcm, double* left, double* right, uint32_t frames,
                  uint32_t channels, uint32_t bits) {
  uint32_t j = 0;
  if (bits == 16 && channels == 2) {
    for (; j + 4 <= frames; j += 4) {
      I32x4 w;
      std::memcpy(&w, pcm + 4 * j, sizeof w);
      const Vec4 l = __builtin_convertvector((w << 16) >> 16, Vec4);
      const Vec4 r = __builtin_convertvector(w >> 16, Vec4);
      std::memcpy(left + j, &l, sizeof l);
      std::memcpy(right + j, &r, sizeof r);
    }
    for (; j < frames; ++j) {
      left[j] = Sample16(pcm + 4 * j);
      right[j] = Sample16(pcm + 4 * j + 2);
    }
  } else if (bits == 16) {
    for (; j + 4 <= frames; j += 4) {
      I16x4 w;
      std::memcpy(&w, pcm + 2 * j, sizeof w);
      const Vec4 v = __builtin_convertvector(w, Vec4);
      std::memcpy(left + j, &v, sizeof v);
    }
    for (; j < frames; ++j) left[j] = Sample16(pcm + 2 * j);
  } else if (channels == 2) {
    for (; j + 4 <= frames; j += 4) {
      U16x4 w;
      std::memcpy(&w, pcm + 2 * j, sizeof w);
      const I32x4 wide = __builtin_convertvector(w, I32x4);
      const Vec4 l = __builtin_convertvector((wide & 0xFF) - 128, Vec4);
      const Vec4 r = __builtin_convertvector((wide >> 8) - 128, Vec4);
      std::memcpy(left + j, &l, sizeof l);
      std::memcpy(right + j, &r, sizeof r);
    }
    for (; j < frames; ++j) {
      left[j] = Sample8(pcm + 2 * j);
      right[j] = Sample8(pcm + 2 * j + 1);
    }
  } else {
    for (; j + 4 <= frames; j += 4) {
      U8x4 w;
      std::memcpy(&w, pcm + j, sizeof w);
      const Vec4 v = __builtin_convertvector(__builtin_convertvector(w, I32x4) - 128, Vec4);
      std::memcpy(left + j, &v, sizeof v);
    }
    for (; j < frames; ++j) left[j] = Sample8(pcm + j);
  }
}

// 24-bit frames packed as the channels say (no padding in the frame).
bool Packed24(const WavFormat& f) {
  return !IsFloat(f) && f.wBitsPerSample == 24 && (f.nChannels == 1 || f.nChannels == 2) &&
         f.nBlockAlign == 3u * f.nChannels;
}

// Lane orders between interleaved frames and the channels' arrays are
// written at each shuffle: evens 0 2 4 6, odds 1 3 5 7, pairs 0 4 1 5 and
// 2 6 3 7.

// Packed 24-bit frames into the two (or one) destination arrays, at the
// engines' scale (an exact product by a power of two). A 16-byte load needs
// 4 bytes past its 12: the last frames go one at a time.
SONDRIX_AVX2_CLONES
void Unpack24(const uint8_t* pcm, double* left, double* right, uint32_t frames, uint32_t channels,
              double scale) {
  const Vec4 scale4 = {scale, scale, scale, scale};
  uint32_t j = 0;
  const size_t bytes = static_cast<size_t>(frames) * 3 * channels;
  if (channels == 2) {
    for (; 6 * static_cast<size_t>(j) + 28 <= bytes; j += 4) {
      const I32x4 a = Load24x4(pcm + 6 * j);       // L0 R0 L1 R1
      const I32x4 b = Load24x4(pcm + 6 * j + 12);  // L2 R2 L3 R3
      const I32x4 l = __builtin_shufflevector(a, b, 0, 2, 4, 6);
      const I32x4 r = __builtin_shufflevector(a, b, 1, 3, 5, 7);
      const Vec4 lv = __builtin_convertvector(l, Vec4) * scale4;
      const Vec4 rv = __builtin_convertvector(r, Vec4) * scale4;
      std::memcpy(left + j, &lv, sizeof lv);
      std::memcpy(right + j, &rv, sizeof rv);
    }
    for (; j < frames; ++j) {
      left[j] = ReadAs<SampleKind::kS24>(pcm + 6 * j) * scale;
      right[j] = ReadAs<SampleKind::kS24>(pcm + 6 * j + 3) * scale;
    }
  } else {
    for (; 3 * static_cast<size_t>(j) + 16 <= bytes; j += 4) {
      const Vec4 v = __builtin_convertvector(Load24x4(pcm + 3 * j), Vec4) * scale4;
      std::memcpy(left + j, &v, sizeof v);
    }
    for (; j < frames; ++j) left[j] = ReadAs<SampleKind::kS24>(pcm + 3 * j) * scale;
  }
}

}  // namespace

int PcmToChannels(const uint8_t* pcm, double* const channels[2], uint32_t byte_count,
                  const WavFormat& format, uint32_t k, uint32_t N, uint32_t slot_frames[2]) {
  const size_t base = static_cast<size_t>(k) * N;
  if (byte_count == 0 || format.nBlockAlign == 0) {
    for (int c = 0; c < 2; ++c) std::fill(channels[c] + base, channels[c] + base + N, 0.0);
    slot_frames[k] = 0;
    return 1;
  }
  const uint32_t align = format.nBlockAlign;
  uint32_t frames = byte_count / align;
  if (frames > N) frames = N;  // a slot holds N frames, never more
  const uint32_t chans = format.nChannels < 2 ? format.nChannels : 2;
  if (PackedPcm(format)) {
    UnpackFrames(pcm, channels[0] + base, chans == 2 ? channels[1] + base : nullptr, frames,
                 chans, format.wBitsPerSample);
  } else if (Packed24(format)) {
    Unpack24(pcm, channels[0] + base, chans == 2 ? channels[1] + base : nullptr, frames, chans,
             EngineScale(format));
  } else {
    const double scale = EngineScale(format);
    WithSampleKind(format, [&](auto kind) {
      for (uint32_t c = 0; c < chans; ++c) {
        double* dst = channels[c] + base;
        const uint8_t* src = pcm + SampleBytes(format) * c;
        for (uint32_t j = 0; j < frames; ++j, src += align) {
          dst[j] = ReadAs<decltype(kind)::value>(src) * scale;
        }
      }
    });
  }
  for (uint32_t c = 0; c < chans; ++c) {
    std::fill(channels[c] + base + frames, channels[c] + base + N, 0.0);
  }
  slot_frames[k] = frames;
  return 1;
}

namespace {

// One value after the gain and the clip check, as the integer to be stored.
inline int64_t Scale(double x, double gain, double L, bool clip, uint32_t& sat_count,
                     double& min_gain_ratio) {
  double v = gain * x;
  if (clip && std::fabs(v) > L) {
    ++sat_count;
    const double ratio = L / std::fabs(v);
    if (ratio < min_gain_ratio) min_gain_ratio = ratio;
    v = v > 0 ? L - 1 : -(L - 1);
  }
  return TruncateSaturating(v);
}

// A value narrowed with dither: clipped as Scale clips, otherwise the noise
// is added and the sum rounded to the nearest integer, kept inside the
// format's range (the noise alone never counts as clipping).
inline double Dithered(double v, double L, bool clip, uint32_t& sat_count, double& min_gain_ratio,
                       double noise) {
  if (clip && std::fabs(v) > L) {
    ++sat_count;
    const double ratio = L / std::fabs(v);
    if (ratio < min_gain_ratio) min_gain_ratio = ratio;
    return v > 0 ? L - 1 : -(L - 1);
  }
  const double r = static_cast<double>(TruncateSaturating(std::floor(v + noise + 0.5)));
  return r > L ? L : r < -L - 1 ? -L - 1 : r;
}

}  // namespace

void ChannelToPcm(uint8_t* out, const double* channel, uint32_t frame_count,
                  const WavFormat& format, uint32_t k, uint32_t N, uint32_t& sat_count,
                  double gain, double& min_gain_ratio, bool clip, double& peak, bool peak_flag,
                  const Dither& dither, uint32_t channel_index) {
  const double* src = channel + static_cast<size_t>(k) * N;
  const uint32_t align = format.nBlockAlign;
  uint8_t* dst = out;
  if (IsClassicPcm(format) && !dither.on) {
    const double L = FullScale(format);
    const bool sixteen = format.wBitsPerSample == 16;
    for (uint32_t i = 0; i < frame_count; ++i, dst += align) {
      const uint64_t s =
          static_cast<uint64_t>(Scale(src[i], gain, L, clip, sat_count, min_gain_ratio));
      if (sixteen) {
        dst[0] = static_cast<uint8_t>(s);
        dst[1] = static_cast<uint8_t>(s >> 8);
      } else {
        dst[0] = static_cast<uint8_t>(s + 128);
      }
    }
  } else {
    // The value in the format's own units: the scale is a power of two, so
    // the clip decision and its ratio are those at the engines' scale.
    const double to_native = 1.0 / EngineScale(format);
    const double L = NativeFullScale(format);
    WithSampleKind(format, [&](auto kind) {
      constexpr SampleKind K = decltype(kind)::value;
      uint32_t i = 0;
      if constexpr (K == SampleKind::kS24 || K == SampleKind::kS32) {
        // Chunks in which nothing clips (the usual case) go without the
        // checks: the truncation of a value within full scale is an exact
        // int32 conversion, as Scale's would be.
        if (!dither.on) {
          constexpr uint32_t kRun = 256;
          for (; i + kRun <= frame_count; i += kRun) {
            bool inside = true;
            for (uint32_t j = 0; j < kRun; ++j) {
              const double t = to_native * (gain * src[i + j]);
              inside &= t <= L && t >= -L;  // NaN is outside
            }
            if (!inside) break;
            for (uint32_t j = 0; j < kRun; ++j, dst += align) {
              StoreAs<K>(dst, static_cast<int32_t>(to_native * (gain * src[i + j])));
            }
          }
        }
      }
      for (; i < frame_count; ++i, dst += align) {
        double v = gain * src[i];
        if constexpr (K == SampleKind::kF32 || K == SampleKind::kF64) {
          v *= to_native;
          // Float keeps what lies beyond full scale; it is counted.
          if (clip && std::fabs(v) > L) {
            ++sat_count;
            const double ratio = L / std::fabs(v);
            if (ratio < min_gain_ratio) min_gain_ratio = ratio;
          }
        } else if (dither.on) {
          v = Dithered(v * to_native, L, clip, sat_count, min_gain_ratio,
                       DitherValue(dither.seed, dither.first_frame + i, channel_index));
        } else {
          v = static_cast<double>(Scale(v, to_native, L, clip, sat_count, min_gain_ratio));
        }
        StoreAs<K>(dst, v);
      }
    });
  }
  if (!peak_flag) return;
  // Read back what was stored: the peak is that of the file's samples.
  const double scale = EngineScale(format);
  dst = out;
  WithSampleKind(format, [&](auto kind) {
    for (uint32_t i = 0; i < frame_count; ++i, dst += align) {
      const double value = std::fabs(ReadAs<decltype(kind)::value>(dst) * scale);
      if (value > peak) peak = value;
    }
  });
}

namespace {

constexpr uint32_t kChunk = 256;

// One packed frame word from the stored integers of its channels.
template <bool Sixteen, uint32_t Channels, typename V>
__attribute__((always_inline)) inline V FrameWord(const V& s0, const V& s1) {
  if (Sixteen && Channels == 2) return (s0 & 0xFFFF) | (s1 << 16);
  if (Sixteen) return s0 & 0xFFFF;
  if (Channels == 2) return ((s0 + 128) & 0xFF) | (((s1 + 128) & 0xFF) << 8);
  return (s0 + 128) & 0xFF;
}

template <bool Sixteen, uint32_t Channels>
__attribute__((always_inline)) inline void StoreWord(uint8_t* at, uint32_t w) {
  constexpr uint32_t bytes = Channels * (Sixteen ? 2 : 1);
  for (uint32_t b = 0; b < bytes; ++b) at[b] = static_cast<uint8_t>(w >> (8 * b));
}

// Converts n frames of the chunk as if none clipped, four at a time, and
// stores them; returns false when some value lies beyond full scale (or is a
// NaN), and the caller then converts the chunk again value by value. Values
// beyond full scale are replaced by 0 before the vector conversion, so it
// never sees one outside the int32 range.
template <bool Sixteen, uint32_t Channels, bool Peak>
__attribute__((always_inline)) inline bool PackChunk(uint8_t* dst, const double* const src[2],
                                                     uint32_t n, double gain, double L,
                                                     int32_t& chunk_peak) {
  constexpr uint32_t align = Channels * (Sixteen ? 2 : 1);
  const Vec4 gain4 = {gain, gain, gain, gain};
  const Vec4 hi = {L, L, L, L};
  const Vec4 lo = -hi;
  const Vec4 zero = {};
  Mask4 inside = {-1, -1, -1, -1};
  I32x4 top = {};
  uint32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    I32x4 s[2] = {};
    for (uint32_t c = 0; c < Channels; ++c) {
      Vec4 t;
      std::memcpy(&t, src[c] + j, sizeof t);
      t = gain4 * t;
      const Mask4 ok = (t <= hi) & (t >= lo);  // NaN is outside
      inside &= ok;
      s[c] = __builtin_convertvector(ok ? t : zero, I32x4);
      if (Peak) {
        const I32x4 a = s[c] < 0 ? -s[c] : s[c];
        top = a > top ? a : top;
      }
    }
    const I32x4 w = FrameWord<Sixteen, Channels>(s[0], s[1]);
    if (align == 4) {
      std::memcpy(dst + 4 * j, &w, sizeof w);
    } else if (align == 2) {
      const U16x4 w16 = __builtin_convertvector(w, U16x4);
      std::memcpy(dst + 2 * j, &w16, sizeof w16);
    } else {
      const U8x4 w8 = __builtin_convertvector(w, U8x4);
      std::memcpy(dst + j, &w8, sizeof w8);
    }
  }
  bool clean = inside[0] && inside[1] && inside[2] && inside[3];
  if (Peak) chunk_peak = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
  for (; j < n; ++j) {
    int32_t s[2] = {0, 0};
    for (uint32_t c = 0; c < Channels; ++c) {
      const double t = gain * src[c][j];
      const bool ok = std::fabs(t) <= L;
      clean &= ok;
      s[c] = ok ? static_cast<int32_t>(t) : 0;
      if (Peak) chunk_peak = std::max(chunk_peak, s[c] < 0 ? -s[c] : s[c]);
    }
    StoreWord<Sixteen, Channels>(dst + align * j,
                                 static_cast<uint32_t>(FrameWord<Sixteen, Channels>(s[0], s[1])));
  }
  return clean;
}

template <bool Sixteen, uint32_t Channels, bool Peak>
__attribute__((always_inline)) inline void PackAll(uint8_t* out, const double* left,
                                                   const double* right, uint32_t frames,
                                                   const WavFormat& format, uint32_t& sat_count,
                                                   double gain, double& min_gain_ratio, bool clip,
                                                   double& peak) {
  constexpr uint32_t align = Channels * (Sixteen ? 2 : 1);
  const double L = Sixteen ? 32767.0 : 127.0;
  for (uint32_t i0 = 0; i0 < frames; i0 += kChunk) {
    const uint32_t n = frames - i0 < kChunk ? frames - i0 : kChunk;
    const double* const src[2] = {left + i0, Channels == 2 ? right + i0 : nullptr};
    uint8_t* dst = out + static_cast<size_t>(i0) * align;
    int32_t chunk_peak = 0;
    if (PackChunk<Sixteen, Channels, Peak>(dst, src, n, gain, L, chunk_peak)) {
      if (Peak && chunk_peak > peak) peak = chunk_peak;
      continue;
    }
    for (uint32_t c = 0; c < Channels; ++c) {
      ChannelToPcm(dst + c * (Sixteen ? 2 : 1), src[c], n, format, 0, 0, sat_count, gain,
                   min_gain_ratio, clip, peak, Peak, Dither{}, c);
    }
  }
}

// The packed formats in chunks of kChunk frames. Where every value of a chunk
// lies within full scale (the usual case) nothing clips, the truncation is an
// exact int32 conversion and the stored value is the one read back, so the
// chunk goes four frames at a time; any other chunk goes through
// ChannelToPcm value by value. The counts and the peak are a sum and maxima,
// the same in any order.
SONDRIX_AVX2_CLONES
void PackFrames(uint8_t* out, const double* left, const double* right, uint32_t frames,
                const WavFormat& format, uint32_t& sat_count, double gain,
                double& min_gain_ratio, bool clip, double& peak, bool peak_flag) {
  const bool sixteen = format.wBitsPerSample == 16;
  const bool stereo = format.nChannels == 2;
#define SONDRIX_PACK(S, C, P) \
  PackAll<S, C, P>(out, left, right, frames, format, sat_count, gain, min_gain_ratio, clip, peak)
  if (peak_flag) {
    if (sixteen) {
      stereo ? SONDRIX_PACK(true, 2, true) : SONDRIX_PACK(true, 1, true);
    } else {
      stereo ? SONDRIX_PACK(false, 2, true) : SONDRIX_PACK(false, 1, true);
    }
  } else if (sixteen) {
    stereo ? SONDRIX_PACK(true, 2, false) : SONDRIX_PACK(true, 1, false);
  } else {
    stereo ? SONDRIX_PACK(false, 2, false) : SONDRIX_PACK(false, 1, false);
  }
#undef SONDRIX_PACK
}

// Packed 24-bit frames without dither, in chunks of kChunk frames as
// PackFrames goes: a chunk in which every value lies within full scale
// (the usual case) is truncated four values at a time by the exact int32
// conversion, as ChannelToPcm's check-free runs are, and its peak is that of
// the integers stored; any other chunk goes through ChannelToPcm.
SONDRIX_AVX2_CLONES
void Pack24(uint8_t* out, const double* left, const double* right, uint32_t frames,
            const WavFormat& format, uint32_t& sat_count, double gain, double& min_gain_ratio,
            bool clip, double& peak, bool peak_flag) {
  const uint32_t chans = format.nChannels;
  const double to_native = 1.0 / EngineScale(format);
  const double L = NativeFullScale(format);
  const Vec4 gain4 = {gain, gain, gain, gain};
  const Vec4 native4 = {to_native, to_native, to_native, to_native};
  const Vec4 hi = {L, L, L, L};
  const Vec4 lo = -hi;
  const Vec4 zero = {};
  const double* const src[2] = {left, right};
  for (uint32_t i0 = 0; i0 < frames; i0 += kChunk) {
    const uint32_t n = frames - i0 < kChunk ? frames - i0 : kChunk;
    uint8_t* dst = out + static_cast<size_t>(i0) * 3 * chans;
    // Whole groups of four frames; the rest is the fallback's.
    const uint32_t n4 = n - n % 4;
    Mask4 inside = {-1, -1, -1, -1};
    I32x4 top = {};
    for (uint32_t j = 0; j < n4; j += 4) {
      I32x4 s[2] = {};
      for (uint32_t c = 0; c < chans; ++c) {
        Vec4 t;
        std::memcpy(&t, src[c] + i0 + j, sizeof t);
        t = native4 * (gain4 * t);
        const Mask4 ok = (t <= hi) & (t >= lo);  // NaN is outside
        inside &= ok;
        s[c] = __builtin_convertvector(ok ? t : zero, I32x4);
        const I32x4 a = s[c] < 0 ? -s[c] : s[c];
        top = a > top ? a : top;
      }
      if (chans == 2) {
        Store24x4(dst + 6 * j, __builtin_shufflevector(s[0], s[1], 0, 4, 1, 5));
        Store24x4(dst + 6 * j + 12, __builtin_shufflevector(s[0], s[1], 2, 6, 3, 7));
      } else {
        Store24x4(dst + 3 * j, s[0]);
      }
    }
    const bool clean = n4 == n && inside[0] && inside[1] && inside[2] && inside[3];
    if (clean) {
      if (peak_flag) {
        const int32_t m = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
        const double value = m * EngineScale(format);
        if (value > peak) peak = value;
      }
      continue;
    }
    for (uint32_t c = 0; c < chans; ++c) {
      ChannelToPcm(dst + 3 * c, src[c] + i0, n, format, 0, 0, sat_count, gain, min_gain_ratio,
                   clip, peak, peak_flag, Dither{}, c);
    }
  }
}

}  // namespace

void ChannelsToPcm(uint8_t* out, double* const channels[2], uint32_t frame_count,
                   const WavFormat& format, uint32_t k, uint32_t N, uint32_t& sat_count,
                   double gain, double& min_gain_ratio, bool clip, double& peak, bool peak_flag,
                   const Dither& dither) {
  const size_t base = static_cast<size_t>(k) * N;
  if (PackedPcm(format) && !dither.on) {
    PackFrames(out, channels[0] + base, format.nChannels == 2 ? channels[1] + base : nullptr,
               frame_count, format, sat_count, gain, min_gain_ratio, clip, peak, peak_flag);
    return;
  }
  if (Packed24(format) && !dither.on) {
    Pack24(out, channels[0] + base, format.nChannels == 2 ? channels[1] + base : nullptr,
           frame_count, format, sat_count, gain, min_gain_ratio, clip, peak, peak_flag);
    return;
  }
  for (uint32_t c = 0; c < format.nChannels && c < 2; ++c) {
    ChannelToPcm(out + c * SampleBytes(format), channels[c], frame_count, format, k, N, sat_count,
                 gain, min_gain_ratio, clip, peak, peak_flag, dither, c);
  }
}

namespace {

typedef int16_t I16x16 __attribute__((vector_size(32)));
typedef uint8_t U8x32 __attribute__((vector_size(32)));

// S the stored sample (int16_t, or uint8_t holding the value + 128), V a
// register of them. The lowest and highest sample of each chunk tell the
// peak; only a chunk that holds the lowest sample, the one that clips, goes
// value by value.
template <typename S, typename V>
__attribute__((always_inline)) inline void KeepAll(uint8_t* pcm, uint32_t n, int32_t zero,
                                                   int32_t L, bool clip, uint32_t& sat_count,
                                                   double& min_gain_ratio, double& peak) {
  constexpr uint32_t lanes = sizeof(V) / sizeof(S);
  constexpr uint32_t chunk = 8192;
  const S lowest = static_cast<S>(zero - L - 1);
  for (uint32_t i0 = 0; i0 < n; i0 += chunk) {
    const uint32_t m = n - i0 < chunk ? n - i0 : chunk;
    uint8_t* const at = pcm + static_cast<size_t>(i0) * sizeof(S);
    V lo, hi;
    for (uint32_t l = 0; l < lanes; ++l) {
      lo[l] = static_cast<S>(zero + L);
      hi[l] = lowest;
    }
    uint32_t j = 0;
    for (; j + lanes <= m; j += lanes) {
      V v;
      std::memcpy(&v, at + j * sizeof(S), sizeof v);
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    int32_t low = zero + L;
    int32_t high = zero - L - 1;
    for (uint32_t l = 0; l < lanes; ++l) {
      low = std::min<int32_t>(low, lo[l]);
      high = std::max<int32_t>(high, hi[l]);
    }
    for (; j < m; ++j) {
      S v;
      std::memcpy(&v, at + j * sizeof(S), sizeof v);
      low = std::min<int32_t>(low, v);
      high = std::max<int32_t>(high, v);
    }
    if (low != lowest || !clip) {
      peak = std::max<double>(peak, std::max(high - zero, zero - low));
      continue;
    }
    for (j = 0; j < m; ++j) {
      S v;
      std::memcpy(&v, at + j * sizeof(S), sizeof v);
      if (v == lowest) {
        ++sat_count;
        const double ratio = static_cast<double>(L) / static_cast<double>(L + 1);
        if (ratio < min_gain_ratio) min_gain_ratio = ratio;
        v = static_cast<S>(zero - (L - 1));
        std::memcpy(at + j * sizeof(S), &v, sizeof v);
      }
      const int32_t magnitude = v < zero ? zero - v : v - zero;
      peak = std::max<double>(peak, magnitude);
    }
  }
}

SONDRIX_AVX2_CLONES
void KeepPcm(uint8_t* pcm, uint32_t values, bool sixteen, uint32_t& sat_count,
             double& min_gain_ratio, bool clip, double& peak) {
  if (sixteen) {
    KeepAll<int16_t, I16x16>(pcm, values, 0, 32767, clip, sat_count, min_gain_ratio, peak);
  } else {
    KeepAll<uint8_t, U8x32>(pcm, values, 128, 127, clip, sat_count, min_gain_ratio, peak);
  }
}

}  // namespace

void KeepPcmAsConverted(uint8_t* pcm, uint32_t values, const WavFormat& format,
                        uint32_t& sat_count, double& min_gain_ratio, bool clip, double& peak,
                        bool peak_flag) {
  if (!clip && !peak_flag) return;
  double scratch = 0;
  KeepPcm(pcm, values, format.wBitsPerSample == 16, sat_count, min_gain_ratio, clip,
          peak_flag ? peak : scratch);
}

}  // namespace sondrix
