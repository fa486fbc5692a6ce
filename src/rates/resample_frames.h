// The frame arithmetic of the rate conversions, whatever their filters:
// which outputs the frames fed so far allow, how many frames an output
// needs, and the length a whole stream becomes. Pure numbers, so both
// resamplers, the splitter, the engine and the settings check share one
// account.
#pragma once

#include <cstdint>

namespace sondrix {

// -rsmp: 48000 -> 44100 Hz.
constexpr uint32_t kResampleUp = 147;            // L
constexpr uint32_t kResampleStep = 160;          // S
constexpr uint32_t kResampleTaps = 167;          // T, taps per phase
constexpr uint32_t kResampleTargetRate = 44100;  // the only rate it converts to
// The outputs of its filter that come before the one at the stream's start:
// the filter's centre lies 83.4 input frames behind its newest sample.
constexpr uint32_t kResampleLeadOutputs = 77;

// Output j stands at input time j * M / L; it can be computed once the input
// frames up to floor((j * M + phase) / L) + reach have been fed.
struct RatePlan {
  int64_t L = 1;      // output frames ...
  int64_t M = 1;      // ... per M input frames (the ratio in lowest terms)
  int64_t phase = 0;  // where output 0 lies in the filter's rows
  int64_t reach = 0;  // input frames the filter reads past an output's time

  // Outputs the first `fed` input frames allow.
  constexpr uint64_t Available(uint64_t fed) const {
    const int64_t above = (static_cast<int64_t>(fed) - reach) * L - phase;
    return above > 0 ? static_cast<uint64_t>((above + M - 1) / M) : 0;
  }

  // The fewest input frames that allow `outputs` outputs.
  constexpr uint64_t InputFor(uint64_t outputs) const {
    if (outputs == 0) return 0;
    const int64_t at = static_cast<int64_t>(outputs - 1) * M + phase;
    const int64_t whole = at >= 0 ? at / L : -((-at + L - 1) / L);
    const int64_t need = whole + reach + 1;
    return need > 0 ? static_cast<uint64_t>(need) : 0;
  }
};

// -rsmp's outputs: output j is its filter's output j - 77, which reads the
// input up to T + floor(160 (j - 77) / 147).
constexpr RatePlan kResamplePlan{kResampleUp, kResampleStep,
                                 -static_cast<int64_t>(kResampleLeadOutputs * kResampleStep),
                                 kResampleTaps};

// The outputs of a whole stream of `frames` input frames: round(frames *
// out / in), the ends primed and flushed.
constexpr uint64_t ConvertedLength(uint64_t frames, uint32_t in_rate, uint32_t out_rate) {
  if (in_rate == 0) return frames;
  return (2 * frames * out_rate + in_rate) / (2 * static_cast<uint64_t>(in_rate));
}

}  // namespace sondrix
