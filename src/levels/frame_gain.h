// A gain applied to whole frames in place, as WriteFrame (or, with a clip
// count, WriteFrameClipped) stores each channel of ReadFrame times the gain.
#pragma once

#include <cstdint>

#include "wav/wav_format.h"

namespace sondrix {

// Every whole frame of bytes at chunk multiplied by gain. With clip_count
// the values are bounded at full scale and those beyond it counted there.
void ScaleFrames(uint8_t* chunk, uint32_t bytes, const WavFormat& fmt, double gain,
                 uint32_t* clip_count);

}  // namespace sondrix
