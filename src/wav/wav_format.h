// The PCM format record, laid out as the classic WAVEFORMATEX.
#pragma once

#include <cstdint>

#include "wav/foreign_format.h"
#include "wav/wave_metadata.h"

namespace sondrix {

// The tags of the record: integer PCM and IEEE float. A header's
// WAVE_FORMAT_EXTENSIBLE is read into one of them.
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;

struct WavFormat {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

// PCM format from channels, rate and bits. The byte rate is the product
// channels x bits x rate in unsigned 32-bit arithmetic, then divided by 8.
inline WavFormat MakeWavFormat(uint32_t channels, uint32_t rate, uint32_t bits,
                               uint16_t tag = kTagPcm) {
  WavFormat f;
  f.wFormatTag = tag;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = static_cast<uint32_t>(channels * bits * rate) / 8;  // product first
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.cbSize = 0;
  return f;
}

// The sample format of like (bits and integer or float) with other channels
// and rate.
inline WavFormat WithLayout(const WavFormat& like, uint32_t channels, uint32_t rate) {
  return MakeWavFormat(channels, rate, like.wBitsPerSample, like.wFormatTag);
}

// The bytes that the whole frames of `bytes` in format `from` take in format
// `to`: the frames are the same, their sizes may differ (-mix halves them,
// -bits changes them).
inline uint64_t SameFramesIn(uint64_t bytes, const WavFormat& from, const WavFormat& to) {
  return from.nBlockAlign ? bytes / from.nBlockAlign * to.nBlockAlign : bytes;
}

// How the header of an input stated its format, beyond the record: for the
// information run.
struct WaveHeaderDetails {
  bool bRf64 = false;         // RF64 or BW64 with ds64 sizes
  bool bExtensible = false;   // WAVE_FORMAT_EXTENSIBLE
  uint16_t nValidBits = 0;    // of an extensible header
  uint32_t nChannelMask = 0;  // of an extensible header
  ForeignFormat foreign = ForeignFormat::kNone;  // a file that is no WAV, known by its first bytes
  WaveMetadata meta;          // its LIST/INFO and bext chunks
};

inline bool IsFloat(const WavFormat& f) { return f.wFormatTag == kTagFloat; }

// 8- and 16-bit integer PCM: the formats of the classic 44-byte header, whose
// samples the engines take at their own scale.
inline bool IsClassicPcm(const WavFormat& f) {
  return !IsFloat(f) && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
}

inline bool SameSampleFormat(const WavFormat& a, const WavFormat& b) {
  return a.wFormatTag == b.wFormatTag && a.wBitsPerSample == b.wBitsPerSample;
}

// The engines work on doubles at the scale of 8-bit samples for 8-bit data
// and of 16-bit samples for everything else: a 24-bit sample is its integer
// / 256, a 32-bit one / 65536, a float one x 32768 (all exact), so levels
// and thresholds keep their meaning whatever the format and a file widened
// from 16 bits gives the 16-bit file's values.
inline double EngineScale(const WavFormat& f) {
  if (IsFloat(f)) return 32768.0;
  if (f.wBitsPerSample == 24) return 1.0 / 256.0;
  if (f.wBitsPerSample == 32) return 1.0 / 65536.0;
  return 1.0;
}

// Full scale in the format's own units: the largest integer, or 1 for float.
inline double NativeFullScale(const WavFormat& f) {
  if (IsFloat(f)) return 1.0;
  switch (f.wBitsPerSample) {
    case 8: return 127.0;
    case 16: return 32767.0;
    case 24: return 8388607.0;
    default: return 2147483647.0;
  }
}

// Full scale of a format at the engines' scale: 127 for 8 bits, 32767 for
// 16, and for the wider formats their own full scale at the 16-bit scale
// (32767.996 for 24 bits, 32768 for float).
inline double FullScale(const WavFormat& format) {
  if (IsClassicPcm(format)) return format.wBitsPerSample == 16 ? 32767.0 : 127.0;
  return NativeFullScale(format) * EngineScale(format);
}

}  // namespace sondrix
