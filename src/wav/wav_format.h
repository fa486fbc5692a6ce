// The PCM format record, laid out as the classic WAVEFORMATEX.
#pragma once

#include <cstdint>

namespace sondrix {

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
inline WavFormat MakeWavFormat(uint32_t channels, uint32_t rate, uint32_t bits) {
  WavFormat f;
  f.wFormatTag = 1;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = static_cast<uint32_t>(channels * bits * rate) / 8;  // product first
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.cbSize = 0;
  return f;
}

}  // namespace sondrix
