// Small sample stages of the block chain: manual and automatic DC offset,
// left/right mix-down, added sine tones and phase inversion. They work in
// place on one slot of a channel buffer (2d doubles, slot s at s*d) in PCM
// units; count <= d frames of the slot are valid.
#pragma once

#include <cstdint>
#include <span>

#include "filters/block_view.h"
#include "wav/wav_format.h"

namespace sondrix {

// x += offset for the count samples of the block.
void AddOffset(const BlockView& block, int32_t offset);

// The automatic offset's state, the run's own: the running estimate per
// channel, the samples per channel seen so far, whether the next block is the
// first, and whether the last block had the estimate subtracted.
struct AutoOffsetState {
  double estimates[2] = {0.0, 0.0};
  double seen = 0.0;
  bool first = true;
  bool applied = false;
};

// Running-mean DC removal on one block per channel to correct (the engine
// passes the input's channels, at most two: this runs before the mix-down),
// all of the first block's count; format gives the rate of the five-minute
// stop. The first `again` frames are frames of the last block met again
// (carried over a switch into a fill of their own): they get the correction
// they had there, and the running mean, which has counted them, stays as it
// is; the frames after them are new to it.
void AutoOffset(std::span<const BlockView> blocks, uint32_t again, const WavFormat& format,
                AutoOffsetState& st);

// left = ((100 - c) * right + c * left) * 0.01 over the left block's count;
// right is left unchanged.
void MixLeftRight(const BlockView& left, const BlockView& right, int32_t c);

// Per-channel sample counters of the added tones, the run's own; they keep
// counting through the training pass and every segment so the tones stay
// phase-continuous.
struct ToneCounters {
  uint32_t at[2] = {0, 0};
};

// Adds the tones to the samples of the block for the given channel,
// continuing that channel's sample counter. A tone count of 0 resets both
// channels' counters and adds nothing.
void AddSines(ToneCounters& tones, const BlockView& block, uint32_t sampleRate, int channel,
              int32_t sines, const int32_t* freq, const int32_t* db, const int32_t* phase);

// Takes frames back from the channel's tone counter: frames the tones were
// added to that will be converted, and the tones added, once more.
void RewindSines(ToneCounters& tones, int channel, uint32_t frames);

// x = -x for the count samples of the slot.
void InvertPhase(const BlockView& block);

}  // namespace sondrix
