#include "segment/silent_piece.h"

#include <cmath>

#include "wav/sample_codec.h"

namespace sondrix {

uint32_t FirstSoundFrame(const uint8_t* pcm, uint32_t frames, const WavFormat& format, double level) {
  // Every format at the engines' scale, where the level is.
  const uint32_t samples = format.nChannels;
  const uint32_t bytes = SampleBytes(format);
  const double scale = EngineScale(format);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < samples; ++c) {
      if (std::fabs(ReadNative(pcm + bytes * (f * samples + c), format) * scale) >= level) return f;
    }
  }
  return frames;
}

}  // namespace sondrix
