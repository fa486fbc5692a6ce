#include "engine/sample_conversion.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "platform/cpu.h"

namespace sondrix {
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

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// True when the frames are packed as the format's channels and bits say: the
// vector paths read and write whole frames as one word.
bool Packed(const WavFormat& f) {
  return kLittleEndian && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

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
  if (Packed(format)) {
    UnpackFrames(pcm, channels[0] + base, chans == 2 ? channels[1] + base : nullptr, frames,
                 chans, format.wBitsPerSample);
  } else {
    for (uint32_t c = 0; c < chans; ++c) {
      double* dst = channels[c] + base;
      const bool sixteen = format.wBitsPerSample == 16;
      const uint8_t* src = pcm + (sixteen ? 2 * c : c);
      for (uint32_t j = 0; j < frames; ++j, src += align) {
        dst[j] = sixteen ? Sample16(src) : Sample8(src);
      }
    }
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

}  // namespace

void ChannelToPcm(uint8_t* out, const double* channel, uint32_t frame_count,
                  const WavFormat& format, uint32_t k, uint32_t N, uint32_t& sat_count,
                  double gain, double& min_gain_ratio, bool clip, int32_t& peak, bool peak_flag) {
  const double* src = channel + static_cast<size_t>(k) * N;
  const uint32_t align = format.nBlockAlign;
  const double L = FullScale(format);
  const bool sixteen = format.wBitsPerSample == 16;
  uint8_t* dst = out;
  for (uint32_t i = 0; i < frame_count; ++i, dst += align) {
    const uint64_t s = static_cast<uint64_t>(Scale(src[i], gain, L, clip, sat_count, min_gain_ratio));
    if (sixteen) {
      dst[0] = static_cast<uint8_t>(s);
      dst[1] = static_cast<uint8_t>(s >> 8);
    } else {
      dst[0] = static_cast<uint8_t>(s + 128);
    }
  }
  if (!peak_flag) return;
  // Read back what was stored: the peak is that of the file's samples.
  dst = out;
  for (uint32_t i = 0; i < frame_count; ++i, dst += align) {
    int32_t value = sixteen ? static_cast<int32_t>(Sample16(dst)) : static_cast<int32_t>(Sample8(dst));
    if (value < 0) value = -value;
    if (value > peak) peak = value;
  }
}

namespace {

constexpr uint32_t kChunk = 256;

// The packed formats in chunks of kChunk frames. Where every value of a chunk
// lies within full scale (the usual case) nothing clips, the truncation is an
// exact int32 conversion and the stored value is the one read back, so the
// chunk goes four frames at a time; any other chunk goes through
// ChannelToPcm value by value. The counts and the peak are a sum and maxima,
// the same in any order.
SONDRIX_AVX2_CLONES
void PackFrames(uint8_t* out, const double* left, const double* right, uint32_t frames,
                const WavFormat& format, uint32_t& sat_count, double gain,
                double& min_gain_ratio, bool clip, int32_t& peak, bool peak_flag) {
  const uint32_t channels = format.nChannels;
  const bool sixteen = format.wBitsPerSample == 16;
  const uint32_t align = format.nBlockAlign;
  const double L = FullScale(format);
  const Vec4 gain4 = {gain, gain, gain, gain};
  const Vec4 hi = {L, L, L, L};
  const Vec4 lo = -hi;
  const double* const src[2] = {left, right};
  alignas(32) double v[2][kChunk];
  for (uint32_t i0 = 0; i0 < frames; i0 += kChunk) {
    const uint32_t n = frames - i0 < kChunk ? frames - i0 : kChunk;
    const uint32_t n4 = n & ~3u;
    Mask4 inside = {-1, -1, -1, -1};
    bool tail_inside = true;
    for (uint32_t c = 0; c < channels; ++c) {
      const double* x = src[c] + i0;
      for (uint32_t j = 0; j < n4; j += 4) {
        Vec4 t;
        std::memcpy(&t, x + j, sizeof t);
        t = gain4 * t;
        inside &= (t <= hi) & (t >= lo);  // NaN is outside
        std::memcpy(&v[c][j], &t, sizeof t);
      }
      for (uint32_t j = n4; j < n; ++j) {
        v[c][j] = gain * x[j];
        tail_inside &= std::fabs(v[c][j]) <= L;
      }
    }
    uint8_t* dst = out + static_cast<size_t>(i0) * align;
    if (!(tail_inside && inside[0] && inside[1] && inside[2] && inside[3])) {
      for (uint32_t c = 0; c < channels; ++c) {
        ChannelToPcm(dst + c * (sixteen ? 2 : 1), src[c] + i0, n, format, 0, 0, sat_count, gain,
                     min_gain_ratio, clip, peak, peak_flag);
      }
      continue;
    }
    I32x4 top = {0, 0, 0, 0};
    uint32_t j = 0;
    for (; j < n4; j += 4) {
      I32x4 s[2] = {};
      for (uint32_t c = 0; c < channels; ++c) {
        Vec4 t;
        std::memcpy(&t, &v[c][j], sizeof t);
        s[c] = __builtin_convertvector(t, I32x4);
        const I32x4 a = s[c] < 0 ? -s[c] : s[c];
        top = a > top ? a : top;
      }
      if (sixteen && channels == 2) {
        const I32x4 w = (s[0] & 0xFFFF) | (s[1] << 16);
        std::memcpy(dst + 4 * j, &w, sizeof w);
      } else if (sixteen) {
        const I16x4 w = __builtin_convertvector(s[0], I16x4);
        std::memcpy(dst + 2 * j, &w, sizeof w);
      } else if (channels == 2) {
        const U16x4 w =
            __builtin_convertvector(((s[0] + 128) & 0xFF) | (((s[1] + 128) & 0xFF) << 8), U16x4);
        std::memcpy(dst + 2 * j, &w, sizeof w);
      } else {
        const U8x4 w = __builtin_convertvector(s[0] + 128, U8x4);
        std::memcpy(dst + j, &w, sizeof w);
      }
    }
    int32_t chunk_peak = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
    for (; j < n; ++j) {
      for (uint32_t c = 0; c < channels; ++c) {
        const int32_t s = static_cast<int32_t>(v[c][j]);
        uint8_t* at = dst + j * align + c * (sixteen ? 2 : 1);
        if (sixteen) {
          at[0] = static_cast<uint8_t>(s);
          at[1] = static_cast<uint8_t>(static_cast<uint32_t>(s) >> 8);
        } else {
          at[0] = static_cast<uint8_t>(s + 128);
        }
        chunk_peak = std::max(chunk_peak, s < 0 ? -s : s);
      }
    }
    if (peak_flag && chunk_peak > peak) peak = chunk_peak;
  }
}

}  // namespace

void ChannelsToPcm(uint8_t* out, double* const channels[2], uint32_t frame_count,
                   const WavFormat& format, uint32_t k, uint32_t N, uint32_t& sat_count,
                   double gain, double& min_gain_ratio, bool clip, int32_t& peak, bool peak_flag) {
  const size_t base = static_cast<size_t>(k) * N;
  if (Packed(format)) {
    PackFrames(out, channels[0] + base, format.nChannels == 2 ? channels[1] + base : nullptr,
               frame_count, format, sat_count, gain, min_gain_ratio, clip, peak, peak_flag);
    return;
  }
  for (uint32_t c = 0; c < format.nChannels && c < 2; ++c) {
    ChannelToPcm(out + c * (format.wBitsPerSample / 8), channels[c], frame_count, format, k, N,
                 sat_count, gain, min_gain_ratio, clip, peak, peak_flag);
  }
}

}  // namespace sondrix
