// Small sample stages of the block chain: manual and automatic DC offset,
// left/right mix-down, added sine tones and phase inversion. They work in
// place on one slot of a channel buffer (2d doubles, slot s at s*d) in PCM
// units; count <= d frames of the slot are valid.
#pragma once

#include <cstdint>

#include "wav/wav_format.h"

namespace sondrix {

// x += offset for the count samples of the slot.
void AddOffset(double* buffer, uint32_t count, int slot, uint32_t d, int32_t offset);

// Running-mean DC removal. buffers[0..channels-1] are the channel buffers to
// correct (the engine passes the input's channels: this runs before the
// mix-down); format gives the rate of the five-minute stop; estimates holds
// one running estimate per channel (owned by the engine, zeroed per run).
void AutoOffset(double* const buffers[2], int channels, uint32_t count, const WavFormat& format,
                int slot, uint32_t d, double estimates[2]);

// Frames of the last block met again (carried over a switch into a fill of
// their own): they get the correction they had there, and the running mean,
// which has counted them, stays as it is.
void AutoOffsetAgain(double* const buffers[2], int channels, uint32_t count, int slot,
                     uint32_t d, const double estimates[2]);

// Forgets the sample count and the first-block flag of AutoOffset. They live
// for the whole process; only a fresh process (or a test) starts over.
void AutoOffsetRestart();

// The end-of-run report of the corrections applied (the negated estimates).
void ReportAutoOffset(const double estimates[2]);

// left = ((100 - c) * right + c * left) * 0.01; right is left unchanged.
void MixLeftRight(double* left, const double* right, uint32_t count, int slot, uint32_t d,
                  int32_t c);

// Adds the tones to the count samples at block (the first sample of the
// slot) for the given channel, continuing that channel's sample counter.
// A tone count of 0 resets both channels' counters and adds nothing.
void AddSines(double* block, uint32_t count, uint32_t sampleRate, int channel, int32_t sines,
              const int32_t* freq, const int32_t* db, const int32_t* phase);

// Takes frames back from the channel's tone counter: frames the tones were
// added to that will be converted, and the tones added, once more.
void RewindSines(int channel, uint32_t frames);

// x = -x for the count samples of the slot.
void InvertPhase(double* buffer, uint32_t count, int slot, uint32_t d);

}  // namespace sondrix
