/*
 * Moves a gain envelope on by one step per call, with its whole memory in the caller's
 * LimiterState. LimiterStep first lets the level start, prolong or restart a phase, then the
 * switch takes that phase's step, so an attack begins in the call that triggers it. GainFromPeak
 * is independent of that state.
 */
#include "levels/limiter.h"

#include <cmath>

#include "levels/frame_access.h"

namespace sondrix {

double LimiterStep(LimiterState& s, double level, double threshold, uint32_t frame_points,
                   uint32_t* count) {
  const uint32_t f8 = frame_points >> 3;
  const uint32_t f2 = frame_points >> 1;
  if (s.nPhase == 0) {
    if (level > threshold) {
      s.dHeldPeak = level;
      s.dGain = 1.0;
      s.dTarget = threshold / level;
      s.nCounter = f8;
      s.nPhase = 1;
      ++*count;
    }
  } else {
    if (s.nPhase == 2 && level > threshold) s.nCounter = frame_points + f2;
    // A restart keeps the current dGain, so the gain does not jump, and leaves count alone.
    if (level > s.dHeldPeak) {
      s.dHeldPeak = level;
      s.dTarget = threshold / level;
      s.nPhase = 1;
      s.nCounter = f8;
    }
  }
  switch (s.nPhase) {
    case 0:
      s.dGain = 1.0;
      s.dTarget = 0.0;
      break;
    case 1:
      // A frame of fewer than 8 points has no attack steps: go straight on.
      if (s.nCounter > 0) {
        // Dividing the remaining distance by the remaining steps gives equal steps: from 1.0 to
        // 0.5 in 4 steps, 0.125 each.
        s.dGain -= (s.dGain - s.dTarget) / s.nCounter;
        --s.nCounter;
      }
      if (s.nCounter == 0 || s.dGain < s.dTarget) {
        s.nPhase = 2;
        s.nCounter = frame_points;
      }
      break;
    case 2:
      if (s.nCounter > 0) --s.nCounter;
      if (s.nCounter == 0) {
        s.nPhase = 3;
        s.nCounter = frame_points;
        // Lowering the held peak makes any level above the threshold restart the attack during
        // release.
        s.dHeldPeak = threshold;
        s.dTarget = 1.0;
      }
      break;
    case 3:
      if (s.nCounter > 0) {
        s.dGain += (1.0 - s.dGain) / s.nCounter;
        --s.nCounter;
      }
      if (s.nCounter == 0 || s.dGain > 1.0) {
        s.nPhase = 0;
        s.dGain = 1.0;
        s.dTarget = 0.0;
      }
      break;
  }
  return s.dGain;
}

double GainFromPeak(const WavFormat& fmt, uint16_t mode, double level, double peak) {
  const double full = FullScale(fmt);
  if (mode == 1) return level * full / peak;
  return std::pow(10.0, level * 0.05) * full / peak;
}

}  // namespace sondrix
