// Sample-rate conversion between any two rates: a polyphase FIR whose rows
// sample one Kaiser-windowed sinc at the exact times of the outputs, so the
// phase is linear and output j stands at input time j * out / in. The filter
// passes 0.45 of the lower rate and stops from half of it; the zeros before
// the stream prime it, and the zeros after it flush it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rates/resample_frames.h"

namespace sondrix {

class RateConverter {
 public:
  // The rates, the most frames one Feed brings, and the channels (1 or 2).
  RateConverter(uint32_t in_rate, uint32_t out_rate, uint32_t block, uint32_t channels);

  const RatePlan& Plan() const { return plan_; }
  uint32_t Taps() const { return taps_; }
  // One table row per output phase; false: the ratio has more phases than a
  // table holds, and an output interpolates between the two rows nearest it.
  bool Exact() const { return exact_; }
  // Compute is fastest on runs of outputs that are a multiple of this.
  uint32_t Grain() const { return grain_; }
  // The AVX-512 kernels where the processor has them (the default); off:
  // the others. Both give the same bits.
  void UseWide(bool on);

  // Both channels back to the start of a stream: silence before it.
  void Reset();

  // Appends `count` input frames (silence when x is null) to channel c.
  void Feed(uint32_t c, const double* x, uint32_t count);

  // Outputs first .. first + count - 1 of channel c into y. They must lie
  // at or after the next output (see Drawn) and within what the frames fed
  // allow. Several threads may compute parts of one channel at once.
  void Compute(uint32_t c, uint64_t first, uint32_t count, double* y) const;

  // Outputs before `next` of channel c are done: the next Feed may drop the
  // frames only they needed.
  void Drawn(uint32_t c, uint64_t next) { channel_[c].next = next; }

  // The continuous kernel at offset tau (input frames) from an output.
  double Kernel(double tau) const;

 private:
  struct Channel {
    std::vector<double> history;
    int64_t base = 0;   // stream index of history[0]
    size_t used = 0;    // history entries holding frames
    uint64_t next = 0;  // first output not yet done
  };

  // The stream index of the first input frame output j reads.
  int64_t FirstInput(uint64_t j) const;
  void Design();

  uint32_t in_rate_, out_rate_;
  RatePlan plan_;
  uint32_t taps_ = 0;      // T, a multiple of 8
  uint32_t rows_ = 0;      // L (exact) or kInterpolatedRows + 1
  bool exact_ = true;
  bool wide_ = false;      // the AVX-512 kernels
  uint32_t grain_ = 1;
  double cutoff_ = 0.0;    // cycles per input frame
  double beta_ = 0.0;
  double i0_beta_ = 1.0;
  std::vector<double> table_;
  std::vector<double> folded_;  // a single row's first half (see ComputeFolded)
  Channel channel_[2];
};

}  // namespace sondrix
