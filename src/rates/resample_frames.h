// The frame arithmetic of the 48000 -> 44100 Hz conversion: its ratio and
// delay, and how many frames a stream of input frames becomes. Pure numbers,
// so the resampler, the splitter and the settings check share one account.
#pragma once

#include <cstdint>

namespace sondrix {

constexpr uint32_t kResampleUp = 147;            // L
constexpr uint32_t kResampleStep = 160;          // S
constexpr uint32_t kResampleTaps = 167;          // T, taps per phase
constexpr uint32_t kResampleTargetRate = 44100;  // the only rate it converts to

// Frames a stream of input_frames frames becomes: the first output stands
// T frames into the input and the outputs follow 160/147 input frames apart,
// whatever the blocks. Outputs j = 0, 1, ... for which
// T + floor(160 j / 147) < input_frames.
constexpr uint64_t ResampledFrameCount(uint64_t input_frames) {
  if (input_frames <= kResampleTaps) return 0;
  return (kResampleUp * (input_frames - kResampleTaps) + kResampleStep - 1) / kResampleStep;
}

// The fewest input frames from the start that give `outputs` outputs: the
// inverse of ResampledFrameCount.
constexpr uint64_t ResamplerInputFor(uint64_t outputs) {
  if (outputs == 0) return 0;
  return kResampleTaps + 1 + kResampleStep * (outputs - 1) / kResampleUp;
}

}  // namespace sondrix
