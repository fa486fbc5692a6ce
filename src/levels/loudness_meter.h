// Loudness after ITU-R BS.1770-4 and EBU R128: K-weighted mean square over
// gated 400 ms blocks (integrated loudness), the loudness range of EBU Tech
// 3342, the largest momentary (400 ms) and short-term (3 s) loudness, and the
// true peak of each channel by 4x oversampling. Samples are doubles at full
// scale +-1.0; memory stays the same at any length (histograms, not blocks).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sondrix {

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct Biquad {
  double b0, b1, b2, a1, a2;
};

// The two stages of the K-weighting at a sample rate: the high-frequency
// shelf (the head's effect) and the RLB high-pass, derived from their analog
// prototypes by the bilinear transform (at 48000 Hz the published figures).
struct KWeighting {
  Biquad shelf;
  Biquad highpass;
};
KWeighting KWeightingAt(uint32_t rate);

// The interpolation filter of the true peak at a sample rate: 4x (2x from
// 96 kHz, none from 192 kHz) by a Hann-windowed sinc of 49 taps cut at the
// input's Nyquist frequency, split into its phases. Phase p's output after
// input sample n, sum over i of taps[p * per_phase + i] * x[n - i], lies at
// n - delay + p / factor.
struct TruePeakFilter {
  int factor = 1;
  int per_phase = 1;
  int delay = 0;
  std::vector<double> taps;
  std::vector<double> bound;  // per phase: the sum of its tap magnitudes
};
TruePeakFilter DesignTruePeakFilter(uint32_t rate);

// The largest magnitude of a channel's signal between its samples and at
// them: the samples interpolated by the filter above.
class TruePeakMeter {
 public:
  explicit TruePeakMeter(uint32_t rate);
  // count samples of one channel, spaced by stride.
  void Add(const double* samples, uint32_t count, uint32_t stride);
  double Peak() const { return peak_; }

 private:
  static constexpr int kBlock = 512;
  static constexpr int kStretch = 16;  // outputs checked against the bound at once
  TruePeakFilter filter_;
  std::vector<double> history_;  // last samples, then the block
  double history_max_ = 0.0;     // at least the largest of the kept samples
  double peak_ = 0.0;
};

class LoudnessMeter {
 public:
  LoudnessMeter(uint32_t rate, unsigned channels);
  void Add(const double* interleaved, uint32_t frames);
  // Add in its independent parts, which may run side by side: the true
  // peak of each channel, and the loudness.
  void AddTruePeak(unsigned channel, const double* interleaved, uint32_t frames);
  void AddLoudness(const double* interleaved, uint32_t frames);

  // LUFS; -inf when no block passes the gates (silence, under 400 ms).
  double Integrated() const;
  bool Measurable() const;
  // LU between the 10th and 95th percentile of the gated short-term
  // loudness (3 s windows every second); 0 without such a window.
  double Range() const;
  // LUFS; -inf before the first 400 ms or 3 s.
  double MaxMomentary() const;
  double MaxShortTerm() const;
  // Linear, at least the sample peak.
  double TruePeak(unsigned channel) const { return peaks_[channel].Peak(); }
  unsigned Channels() const { return channels_; }

 private:
  // Gated blocks by loudness, 0.01 LU bins from the absolute gate up: the
  // count and the energy sum of each bin.
  struct Histogram {
    std::vector<uint64_t> count;
    std::vector<double> energy;
    Histogram();
    void Add(double e);
  };
  void EndSubBlock();

  unsigned channels_;
  uint32_t sub_frames_;  // frames of 100 ms
  KWeighting k_;
  // Per channel: the last two inputs, shelf outputs and high-pass outputs.
  std::array<std::array<double, 6>, 2> state_{};
  std::vector<TruePeakMeter> peaks_;
  uint32_t in_sub_ = 0;   // frames in the current 100 ms
  double sub_sum_ = 0.0;  // its sum of squares over the channels
  std::array<double, 30> ring_{};  // the last 30 sub-block sums
  uint64_t subs_ = 0;              // completed sub-blocks
  double max_momentary_ = 0.0, max_short_ = 0.0;  // energies
  bool any_momentary_ = false, any_short_ = false;
  Histogram blocks_, short_terms_;
};

// -0.691 + 10 log10(energy).
double EnergyToLufs(double energy);

}  // namespace sondrix
