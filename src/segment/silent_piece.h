// Pieces that hold nothing but silence: a run split at silences keeps none
// (the tail after the last sound, the pieces a long pause is cut into).
#pragma once

#include <cstdint>

#include "wav/wav_format.h"

namespace sondrix {

// Whether the silence mode splits at silences, so that a piece of nothing
// but silence can come out of it and is not kept.
inline bool DropsSilentPieces(int silence_mode) { return silence_mode >= 1 && silence_mode <= 3; }

// The first of `frames` PCM frames of the format in which a sample's
// magnitude reaches level (what the silence detector calls sound); frames
// when there is none.
uint32_t FirstSoundFrame(const uint8_t* pcm, uint32_t frames, const WavFormat& format, double level);

}  // namespace sondrix
