// The level that drives the limiter of loudness normalisation: the true peak
// around a frame, not its sample values, so the ceiling holds between the
// samples too. Frames go in one by one; the level of a frame comes out
// Delay() frames later.
#pragma once

#include <cstdint>
#include <vector>

#include "levels/loudness_meter.h"

namespace sondrix {

class TruePeakAhead {
 public:
  TruePeakAhead(uint32_t rate, unsigned channels);
  // Forgets the frames fed: what went before counts as silence.
  void Reset();
  // The next frame's values (the engines' scale); returns the level of the frame
  // Delay() frames back: the largest magnitude of its samples and of the
  // signal between it and its neighbours. A level at or below `below` need
  // not be exact (the limiter does nothing with it): it then comes out as
  // some value not above `below`, without the interpolation's work.
  double Feed(double first, double second, double below);
  int Delay() const { return filter_.delay; }

 private:
  TruePeakFilter filter_;
  unsigned channels_;
  int at_ = 0;                   // where the next sample goes in the rings
  std::vector<double> ring_[2];  // the last per_phase samples, twice over
  double before_[2] = {0.0, 0.0};  // the largest value between the last two frames
  int quiet_for_[2] = {0, 0};  // samples in a row small enough to skip
  double most_gain_ = 1.0;     // the largest sum of tap magnitudes of a phase
};

}  // namespace sondrix
