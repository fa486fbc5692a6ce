// Sample-rate conversion from 48000 Hz to 44100 Hz: a polyphase FIR
// interpolator-decimator with the exact ratio 147/160, built from one long
// Kaiser-windowed sinc prototype.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/block_view.h"
#include "filters/design_error.h"
#include "rates/resample_frames.h"

namespace sondrix {

// One channel's history and where its next output stands.
struct ResamplerChannel {
  std::vector<double> history;  // T + d, plus room for reads past the data
  uint32_t fill = 0;
  uint32_t position = kResampleTaps;
  uint32_t phase = 0;
};

// The resampler of one run: the polyphase table and both channels.
struct ResamplerState {
  std::vector<double> table;
  ResamplerChannel channels[2];
};

// Checks the rates (refusing anything but 48000 -> 44100), allocates the two
// channel histories for blocks of d frames and designs the table once.
// halfLength K gives the prototype length 2K + 1.
[[nodiscard]] DesignError ResamplerSetup(ResamplerState& st, uint32_t inRate, uint32_t outRate,
                                         double cutoff, uint32_t attenuation, uint32_t halfLength,
                                         uint32_t d);

// The prototype low-pass of n (odd) taps at the upsampled rate.
void DesignResampleLowpass(double* h, uint32_t n, double upsampledRate, uint32_t attenuation,
                           double cutoff);

// Both channels to the start of a stream: the history holds T frames of
// silence before it, and the first output is the one that stands at the
// stream's first frame (the filter's delay of 83.4 input frames, less the
// 77 outputs before it, is compensated to within 0.4 of a frame).
void ResamplerReset(ResamplerState& st);

// Converts the frames of the block in place (its outputs from the front of
// its slot on) and reports in *produced how many it now holds.
void ResampleBlock(ResamplerState& st, const BlockView& view, uint32_t* produced, int channel);

// Entry t of polyphase row p (147 * h[p + 147 t]); the table must exist.
double ResamplerTableEntry(const ResamplerState& st, uint32_t p, uint32_t t);

}  // namespace sondrix
