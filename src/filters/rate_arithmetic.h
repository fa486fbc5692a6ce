// Frame counts of a polyphase rate conversion, whatever its filter: which
// outputs the frames fed so far allow, how many frames an output needs, and
// the length of the whole stream. The resampler stages and the splitter
// measure pieces with the same numbers.
#pragma once

#include <cstdint>

namespace sondrix {

// Output j stands at input time j * M / L; it can be computed once the input
// frames up to floor((j * M + phase) / L) + reach have been fed.
struct RatePlan {
  int64_t L = 1;      // output frames ...
  int64_t M = 1;      // ... per M input frames (the ratio in lowest terms)
  int64_t phase = 0;  // where output 0 lies in the filter's rows
  int64_t reach = 0;  // input frames the filter reads past an output's time

  // Outputs the first `fed` input frames allow.
  uint64_t Available(uint64_t fed) const {
    const int64_t above = (static_cast<int64_t>(fed) - reach) * L - phase;
    return above > 0 ? static_cast<uint64_t>((above + M - 1) / M) : 0;
  }

  // The fewest input frames that allow `outputs` outputs.
  uint64_t InputFor(uint64_t outputs) const {
    if (outputs == 0) return 0;
    const int64_t at = static_cast<int64_t>(outputs - 1) * M + phase;
    const int64_t whole = at >= 0 ? at / L : -((-at + L - 1) / L);
    const int64_t need = whole + reach + 1;
    return need > 0 ? static_cast<uint64_t>(need) : 0;
  }
};

// The outputs of a whole stream of `frames` input frames: round(frames *
// out / in), the ends primed and flushed.
inline uint64_t ConvertedLength(uint64_t frames, uint32_t in_rate, uint32_t out_rate) {
  if (in_rate == 0) return frames;
  return (2 * frames * out_rate + in_rate) / (2 * static_cast<uint64_t>(in_rate));
}

}  // namespace sondrix
