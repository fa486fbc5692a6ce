// What a stage's design or set-up refuses: returned to the engine, which
// tells it (the filters print nothing themselves).
#pragma once

namespace sondrix {

enum class DesignError {
  kNone,
  kEvenLength,     // a FIR-type length that is even
  kTooLong,        // longer than the longest FIR-type length
  kTooShort,       // shorter than 3
  kBandOrder,      // a band's low cut-off not below its high one
  kAboveHalfRate,  // a cut-off at or above half the rate
  kResampleOutRate,  // -rsmp converts to 44100 Hz only
  kResampleInRate,   // -rsmp converts from 48000 Hz only
};

}  // namespace sondrix
