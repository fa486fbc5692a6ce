// The look-ahead limiter of the copy engine: a four-phase gain envelope
// (rest, attack, hold, release) driven by the level one limiter frame ahead.
//
//   gain 1 ──┐            ┌── hold F ──┐              ┌── 1
//            └─ attack F/8 ┘            └─ release F ─┘
//                 to T/v
#pragma once

#include <cstdint>

namespace sondrix {

struct LimiterState {
  int nPhase = 0;         // 0 rest, 1 attack, 2 hold, 3 release
  uint32_t nCounter = 0;  // steps left in the current phase
  double dHeldPeak = 0.0;
  double dGain = 1.0;
  double dTarget = 0.0;
};

// One frame of the envelope in state (a fresh LimiterState is at rest):
// level of the look-ahead frame, threshold, frame points; count grows when
// the limiter engages from rest. Returns the gain for this frame.
double LimiterStep(LimiterState& state, double level, double threshold, uint32_t frame_points,
                   uint32_t* count);

// Gain that brings a peak to the level: mode 1 a fraction of full scale,
// other modes dB.
struct WavFormat;
double GainFromPeak(const WavFormat& fmt, uint16_t mode, double level, double peak);

}  // namespace sondrix
