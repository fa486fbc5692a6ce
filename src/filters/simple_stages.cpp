/*
 * Arithmetic on block samples in place, with two stages that carry state from block to block.
 * AutoOffset subtracts the kept estimate from the frames met again and hands the rest to
 * AutoOffsetFresh, which updates the estimate before subtracting it, until it is held. AddSines
 * starts from a channel's counter and moves it on by the block's count, and RewindSines moves it
 * back for frames that will come again.
 */
#include "filters/simple_stages.h"

#include <cmath>


namespace sondrix {

namespace {

void SubtractEstimates(double* const x[2], int channels, uint32_t count, const double estimates[2]) {
  for (int c = 0; c < channels; ++c) {
    const double e = estimates[c];
    for (uint32_t i = 0; i < count; ++i) x[c][i] = x[c][i] - e;
  }
}

// The running mean over count new frames from x[c] on.
void AutoOffsetFresh(double* const x[2], int channels, uint32_t count, const WavFormat& format,
                     AutoOffsetState& st) {
  // An empty block leaves the state alone; going on would divide by zero at 1.0 / n.
  if (count == 0) return;
  double* const estimates = st.estimates;
  const double seen = st.seen;
  st.applied = true;
  // After five minutes of audio the estimate is held: still subtracted, no
  // longer updated. Stopping the correction there would bring the offset
  // back as a step, a click where it is large.
  if (seen >= 300.0 * format.nSamplesPerSec) {
    // seen is not advanced here, so later blocks at the same rate take this branch too.
    SubtractEstimates(x, channels, count, estimates);
    return;
  }
  const double n = count;
  for (int c = 0; c < channels; ++c) {
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i) sum += x[c][i];
    const double mean = (1.0 / n) * sum;
    if (st.first) {
      estimates[c] = estimates[c] + mean;
    } else {
      // Weighted by sample counts: with seen 3000, n 1000, an old estimate of 4 and a mean of 8,
      // the new estimate is 0.25 * 8 + 0.75 * 4 = 5.
      estimates[c] = (n / (seen + n)) * mean + (seen / (seen + n)) * estimates[c];
    }
  }
  st.first = false;
  SubtractEstimates(x, channels, count, estimates);
  st.seen = seen + n;
}

}  // namespace

void AddOffset(const BlockView& block, int32_t offset) {
  double* x = block.Front();
  const double v = offset;
  for (uint32_t i = 0; i < block.count; ++i) x[i] = x[i] + v;
}

void AutoOffset(std::span<const BlockView> blocks, uint32_t again, const WavFormat& format,
                AutoOffsetState& st) {
  if (blocks.empty()) return;
  const int channels = blocks.size() < 2 ? static_cast<int>(blocks.size()) : 2;
  const uint32_t count = blocks[0].count;
  // Without this cap the unsigned count - again below would wrap to a huge frame count.
  if (again > count) again = count;
  double* x[2] = {blocks[0].Front(), channels > 1 ? blocks[1].Front() : nullptr};
  if (st.applied) SubtractEstimates(x, channels, again, st.estimates);
  for (int c = 0; c < channels; ++c) x[c] += again;
  AutoOffsetFresh(x, channels, count - again, format, st);
}

void MixLeftRight(const BlockView& left, const BlockView& right, int32_t c) {
  double* l = left.Front();
  const double* r = right.Front();
  const double wr = 100 - c;
  const double wl = c;
  for (uint32_t i = 0; i < left.count; ++i) l[i] = (wr * r[i] + wl * l[i]) * 0.01;
}

void AddSines(ToneCounters& tones, const BlockView& view, uint32_t sampleRate, int channel,
              int32_t sines, const int32_t* freq, const int32_t* db, const int32_t* phase) {
  double* const block = view.Front();
  const uint32_t count = view.count;
  if (sines == 0) {
    tones = ToneCounters();
    return;
  }
  const uint32_t k = tones.at[channel];
  const double twoPiOverFs = 6.283185307179586 / sampleRate;
  for (int32_t t = 0; t < sines; ++t) {
    // 0 dB gives a peak of 0.5, and -20 dB gives 0.1 * 0.5 = 0.05.
    const double amplitude = std::pow(10.0, 0.05 * db[t]) * 0.5;
    const double phi = phase[t] * 0.017453292519943295;
    const double omega = twoPiOverFs * freq[t];
    for (uint32_t j = 0; j < count; ++j) {
      // The counter is 32-bit and wraps as such.
      const double n = static_cast<uint32_t>(k + j);
      block[j] = block[j] + amplitude * std::sin(n * omega + phi);
    }
  }
  tones.at[channel] = k + count;
}

void RewindSines(ToneCounters& tones, int channel, uint32_t frames) {
  // Wraps like the counter itself: 5 less 8 gives 4294967293, and adding the 8 frames again
  // returns to 5.
  tones.at[channel] -= frames;
}

void InvertPhase(const BlockView& block) {
  double* x = block.Front();
  for (uint32_t i = 0; i < block.count; ++i) x[i] = -x[i];
}

}  // namespace sondrix
