// The adaptive (LMS) predictor of -adp: per channel the prediction of each
// sample from n reference samples that end D + 1 samples before it; the
// prediction error replaces the sample.
#pragma once

#include <cstdint>
#include <string>

#include "filters/block_view.h"
#include "filters/response_file.h"
#include "filters/spectral.h"
#include "wav/wav_format.h"

namespace sondrix {

// Step sizes: a Kaiser window of n taps (beta from the attenuation) scaled by
// 1 / (n * S), S = 2^30 for 16-bit output and 16384 otherwise.
void AdaptiveStepWindow(double* mu, uint32_t n, uint32_t attenuation, uint32_t bits);

// One block of one channel, in place. Positions are counted from the first
// frame of the block in slot `slot` and mapped into the ring of `length`
// (= 2d) doubles as the FIR block does (a partial block continues at the start
// of the other slot). Position offset + j + n + late (j < count) is replaced
// by its prediction error; it must lie within the two slots, which the engine
// ensures.
void AdaptiveFilterBlock(const BlockView& block, const double* reference, Complex* coefficients,
                         uint32_t n, const double* mu, uint32_t late, uint32_t offset);

// The -adpout files: the predictor of each output channel (not the error
// filter it makes) in the common characteristic layout, each path prefix +
// its name. Stereo has an -l and an -r pair.
ResponseReport AdaptiveResponse(const std::string& prefix, const Complex* left,
                                const Complex* right, uint32_t n, const WavFormat& format);

}  // namespace sondrix
