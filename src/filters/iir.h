// Recursive filters: second-order Butterworth low- and high-pass and a
// second-order band-pass by the bilinear transform, the first-order
// 50/15 us de-emphasis, their per-channel state and the -iirout files.
#pragma once

#include <cstdint>
#include <string>

#include "filters/block_view.h"
#include "filters/response_file.h"

namespace sondrix {

enum IirType : int { kIirLowPass = 0, kIirHighPass = 1, kIirBandPass = 2, kIirDeemphasis = 4 };

constexpr int kMaxIirOrder = 2;

// Per channel: the history head and the last inputs X and outputs Y.
struct IirChannelState {
  int head = 0;
  double X[kMaxIirOrder] = {0.0, 0.0};
  double Y[kMaxIirOrder] = {0.0, 0.0};
};

struct IirState {
  IirChannelState channel[2];
};

// a[1..order] feedback (entering with a plus sign), b[0..order] feed-forward.
void DesignIir(double* a, double* b, uint32_t fLow, uint32_t fHigh, double fs, int type);
void DesignDeemphasis(double* a, double* b, double fs);

// Filters count frames of slot `slot` in place, starting at the block's first
// frame; channel (0 or 1) selects the history in state, which carries over
// blocks (a fresh IirState starts from silence).
void IirFilterBlock(IirState& state, const BlockView& view, const double* a, const double* b,
                    int order, int channel);

// iirimpulse.txt (a 128-sample impulse response filtered as channel 0) and
// iirchara.txt (the magnitude of the transfer function every 50 Hz), each
// path prefix + its name.
ResponseReport IirResponse(const std::string& prefix, const double* a, const double* b, int order,
                           double fs);

}  // namespace sondrix
