// Conversion between interleaved PCM bytes and the engine's per-channel
// double arrays, with the volume, clipping at full scale, the saturation
// figures and the peak of the current output file.
#pragma once

#include <cstdint>

#include "engine/dither.h"
#include "wav/wav_format.h"

namespace sondrix {

// Whether the frames are packed as the format's channels and bits say, 1 or
// 2 channels of 8 or 16 bits, little-endian as this machine: the vector
// paths read and write whole frames as one word.
bool PackedPcm(const WavFormat& format);

// Converts byte_count bytes of interleaved PCM into slot k (elements k*N ..
// k*N+N-1) of the channel buffers and stores the slot's frame count in
// slot_frames[k]. Only whole frames are converted; the rest of the slot is
// zeroed. An empty fill zeroes slot k of both buffers, whatever the channel
// count. Always returns 1.
int PcmToChannels(const uint8_t* pcm, double* const channels[2], uint32_t byte_count,
                  const WavFormat& format, uint32_t k, uint32_t N, uint32_t slot_frames[2]);

// Writes frame_count values of slot k of one channel buffer as PCM, starting
// at out (the caller points it at this channel's first sample) and stepping
// by the format's block align. Each value is multiplied by gain and taken to
// the format's own units; with clip set a magnitude above full scale is
// counted in sat_count, lowers min_gain_ratio to full scale / |value| and,
// for the integer formats, is stored as +-(full scale - 1); float stores it
// as it is. The integer formats truncate toward zero, or with dither on add
// its noise (for this channel_index) and round. With peak set, peak becomes
// the largest magnitude stored so far at the engines' scale (32768 is
// possible for 16 bits without clipping).
void ChannelToPcm(uint8_t* out, const double* channel, uint32_t frame_count,
                  const WavFormat& format, uint32_t k, uint32_t N, uint32_t& sat_count,
                  double gain, double& min_gain_ratio, bool clip, double& peak, bool peak_flag,
                  const Dither& dither = Dither{}, uint32_t channel_index = 0);

// Every channel of slot k at once into interleaved PCM starting at out: the
// same bytes, counts, min_gain_ratio and peak as ChannelToPcm called for each
// channel in turn at its byte offset, in fewer passes over the samples.
void ChannelsToPcm(uint8_t* out, double* const channels[2], uint32_t frame_count,
                   const WavFormat& format, uint32_t k, uint32_t N, uint32_t& sat_count,
                   double gain, double& min_gain_ratio, bool clip, double& peak, bool peak_flag,
                   const Dither& dither = Dither{});

// Samples that are already PCM integers of the format (1 or 2 channels of
// 8 or 16 bits, packed), stored as ChannelsToPcm stores such values at gain
// 1: with clip the one value beyond full scale, the lowest (-32768 or -128),
// is counted in sat_count, lowers min_gain_ratio and becomes -(full scale -
// 1); with peak_flag, peak becomes the largest magnitude stored so far.
// `values` samples in place.
void KeepPcmAsConverted(uint8_t* pcm, uint32_t values, const WavFormat& format,
                        uint32_t& sat_count, double& min_gain_ratio, bool clip, double& peak,
                        bool peak_flag);

// Truncates toward zero into a 64-bit integer that saturates at its limits;
// NaN gives 0. The PCM writers keep the low bits of the result, so a value
// beyond the integer range never reaches an undefined conversion.
inline int64_t TruncateSaturating(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace sondrix
