// The sizes the block loop works out for every fill: how many input bytes to
// take, how many to fetch behind the bytes carried over at an output switch,
// and how far the look-ahead stages reach beyond a block.
#pragma once

#include <cstdint>

#include "settings/run_settings.h"

namespace sondrix {

// Fill size R. Endless: always the buffer size. Otherwise what is left of the
// segment once the bytes already written (mix_factor input bytes per output
// byte) and the bytes waiting in the work slot are taken off, but never more
// than the buffer and never a wrapped-around difference: stages that change
// the frame count (resampling, silence removal) can make the written count
// exceed what was read.
uint32_t FillSize(bool endless, uint32_t buffer_size, uint64_t segment_left, uint32_t mix_factor,
                  uint64_t out_bytes, uint32_t prev_bytes);

// Bytes to fetch behind `carried` bytes moved to the front of the input
// buffer at a switch: R minus the carried bytes (0 when they already cover
// R), and, outside endless mode, no more than the segment still holds
// unread, so a fill never runs past a cut block into what follows it. With
// carried_alone the carried bytes, the rest of the fill they came from, make
// a fill of their own, so every later fill begins where it would have begun
// without the switch and a stage that works per fill (the automatic offset)
// meets the same fills.
uint32_t FetchSize(bool endless, uint32_t fill_size, uint32_t carried, bool carried_alone,
                   uint64_t segment_unread);

// Offsets of the look-ahead stages on the work slot (those of the stage table
// with a lag): each runs at the summed lag of the look-ahead stages after it,
// so all it reads has been through the earlier ones. Lags count only for
// stages that are on.
struct StageOffsets {
  uint32_t adaptive = 0;
  uint32_t equaliser = 0;
  uint32_t transform = 0;
  uint32_t fir = 0;
  uint32_t reach = 0;  // frames past the start of a block that any stage touches
};

StageOffsets ComputeStageOffsets(const RunSettings& s);

// The smallest -buf (in KB, a power of two from 4) whose block holds reach
// frames of block_align bytes.
uint32_t SmallestBufferKb(uint32_t reach, uint32_t block_align);

}  // namespace sondrix
