#include "engine/sample_conversion.h"

#include <cmath>
#include <algorithm>

namespace sondrix {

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
  for (uint32_t c = 0; c < chans; ++c) {
    double* dst = channels[c] + base;
    if (format.wBitsPerSample == 16) {
      const uint8_t* src = pcm + 2 * c;
      for (uint32_t j = 0; j < frames; ++j, src += align) {
        dst[j] = static_cast<int16_t>(static_cast<uint16_t>(src[0] | (src[1] << 8)));
      }
    } else {
      const uint8_t* src = pcm + c;
      for (uint32_t j = 0; j < frames; ++j, src += align) dst[j] = static_cast<int>(*src) - 128;
    }
    std::fill(dst + frames, dst + N, 0.0);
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
  // In chunks: where every value of a chunk lies within full scale (the usual
  // case) nothing clips and the plain conversion is exact, so the chunk takes
  // a loop the compiler can vectorise; any other chunk goes value by value.
  constexpr uint32_t kChunk = 256;
  double v[kChunk];
  uint8_t* dst = out;
  for (uint32_t i0 = 0; i0 < frame_count; i0 += kChunk) {
    const uint32_t n = frame_count - i0 < kChunk ? frame_count - i0 : kChunk;
    bool outside = false;
    for (uint32_t j = 0; j < n; ++j) {
      v[j] = gain * src[i0 + j];
      outside |= !(std::fabs(v[j]) <= L);  // NaN counts as outside
    }
    if (!outside) {
      if (sixteen) {
        for (uint32_t j = 0; j < n; ++j, dst += align) {
          const uint32_t s = static_cast<uint32_t>(static_cast<int32_t>(v[j]));
          dst[0] = static_cast<uint8_t>(s);
          dst[1] = static_cast<uint8_t>(s >> 8);
        }
      } else {
        for (uint32_t j = 0; j < n; ++j, dst += align) {
          dst[0] = static_cast<uint8_t>(static_cast<int32_t>(v[j]) + 128);
        }
      }
      continue;
    }
    for (uint32_t j = 0; j < n; ++j, dst += align) {
      const uint64_t s =
          static_cast<uint64_t>(Scale(src[i0 + j], gain, L, clip, sat_count, min_gain_ratio));
      if (sixteen) {
        dst[0] = static_cast<uint8_t>(s);
        dst[1] = static_cast<uint8_t>(s >> 8);
      } else {
        dst[0] = static_cast<uint8_t>(s + 128);
      }
    }
  }
  if (!peak_flag) return;
  // Read back what was stored: the peak is that of the file's samples.
  dst = out;
  for (uint32_t i = 0; i < frame_count; ++i, dst += align) {
    int32_t value = format.wBitsPerSample == 16
                        ? static_cast<int16_t>(static_cast<uint16_t>(dst[0] | (dst[1] << 8)))
                        : static_cast<int32_t>(dst[0]) - 128;
    if (value < 0) value = -value;
    if (value > peak) peak = value;
  }
}

}  // namespace sondrix
