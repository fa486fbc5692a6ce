#include "levels/true_peak_ahead.h"

#include <cmath>

namespace sondrix {

TruePeakAhead::TruePeakAhead(uint32_t rate, unsigned channels)
    : filter_(DesignTruePeakFilter(rate)), channels_(channels) {
  for (double b : filter_.bound) most_gain_ = b > most_gain_ ? b : most_gain_;
  Reset();
}

void TruePeakAhead::Reset() {
  // Each ring holds its window twice, so the window is always contiguous.
  for (auto& r : ring_) r.assign(static_cast<size_t>(2 * filter_.per_phase), 0.0);
  before_[0] = before_[1] = 0.0;
  quiet_for_[0] = quiet_for_[1] = 0;
  at_ = 0;
}

double TruePeakAhead::Feed(double first, double second, double below) {
  const int n = filter_.per_phase;
  const double values[2] = {first, second};
  // A window of samples that are all at most below / most_gain_ cannot
  // interpolate above below.
  const double small = below / most_gain_;
  double level = 0.0;
  for (unsigned c = 0; c < channels_; ++c) {
    std::vector<double>& r = ring_[c];
    r[at_] = r[at_ + n] = values[c];
    quiet_for_[c] = std::fabs(values[c]) <= small ? quiet_for_[c] + 1 : 0;
    if (quiet_for_[c] >= n) {
      before_[c] = 0.0;
      continue;
    }
    // x[newest - i] is window[n - 1 - i].
    const double* window = &r[at_ + 1];
    double between = 0.0;  // the largest interpolated value after the frame
    for (int p = 1; p < filter_.factor; ++p) {
      const double* h = &filter_.taps[static_cast<size_t>(p) * n];
      double y = 0.0;
      for (int i = 0; i < n; ++i) y += h[i] * window[n - 1 - i];
      const double m = std::fabs(y);
      between = m > between ? m : between;
    }
    const double sample = std::fabs(window[n - 1 - filter_.delay]);
    double l = sample > between ? sample : between;
    l = before_[c] > l ? before_[c] : l;
    before_[c] = between;
    level = l > level ? l : level;
  }
  at_ = at_ + 1 == n ? 0 : at_ + 1;
  return level;
}

}  // namespace sondrix
