#include "segment/silent_piece.h"

#include <cstdlib>

namespace sondrix {

uint32_t FirstSoundFrame(const uint8_t* pcm, uint32_t frames, const WavFormat& format, double level) {
  const uint32_t samples = format.nChannels;
  if (format.wBitsPerSample == 8) {
    for (uint32_t f = 0; f < frames; ++f) {
      for (uint32_t c = 0; c < samples; ++c) {
        if (std::abs(static_cast<int>(pcm[f * samples + c]) - 128) >= level) return f;
      }
    }
    return frames;
  }
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < samples; ++c) {
      const uint8_t* p = pcm + 2 * (f * samples + c);
      const int16_t v = static_cast<int16_t>(p[0] | (p[1] << 8));
      if (std::abs(static_cast<int>(v)) >= level) return f;
    }
  }
  return frames;
}

}  // namespace sondrix
