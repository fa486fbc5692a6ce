// The block-transform noise reduction: half-overlapping KBD-windowed frames,
// an MDCT, soft thresholding of the upper spectrum, inverse and overlap-add in
// place. The FFT and DWT types are set up and scheduled alike but leave the
// samples as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/block_view.h"
#include "filters/mdct.h"

namespace sondrix {

constexpr int32_t kTfDwt = 0;
constexpr int32_t kTfFft = 1;
constexpr int32_t kTfMdct = 2;

// The transform filter's state, the run's own.
struct TransformState {
  std::vector<double> frame;       // W, shared by the channels
  std::vector<double> overlap[2];  // raw samples of each channel's previous frame
  std::vector<double> window;      // w (MDCT type)
  std::vector<double> coefficients;
  // Where each channel's next frame starts, counted from the start of the
  // next block: past its end when a block's count is not a whole number of
  // hops (a block cut short by a split or by the silence detector), so the
  // frames keep their spacing across blocks of any length.
  uint32_t next[2] = {0, 0};
  MdctPlan mdct;
};

// Frame, overlap stores of the output channels (zeroed) and window; for the
// MDCT type also the coefficients, the KBD window (alpha 4.5) and the MDCT.
void TransformSetup(TransformState& st, uint32_t n, uint32_t channels, int32_t type);
// Zeroes the overlap stores that exist; the next frame starts at the next
// block's offset. Called before the first block and again at the start of
// every cut block: the blocks before it have been flushed to their end with
// silence behind them, so its frames start afresh like those of a new run
// (carried on, the first frame would overlap the last frame of the block
// before, whose second half was never added to these samples).
void TransformReset(TransformState& st);

// One block of one channel: MdctFilterBlock for the MDCT type, nothing else.
void TransformFilterBlock(TransformState& st, const BlockView& block, uint32_t offset, uint32_t n,
                          double a, double l, double upper, int channel, int32_t type);

// Frames of n start n/2 apart at block positions from offset on while below
// offset + count; the first block's first frame starts at offset itself, and
// after a block whose count is no whole number of hops the next block's
// first frame starts where the spacing puts it. Positions map into the ring
// of `length` (= 2d) doubles as the FIR block maps them. Coefficients trunc(l n/2) up to
// (not including) min(n/2 - 1, trunc(upper n/2)) shrink towards zero by 100 a.
void MdctFilterBlock(TransformState& st, const BlockView& block, uint32_t offset, uint32_t n,
                     double a, double l, double upper, int channel);

}  // namespace sondrix
