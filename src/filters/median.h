// Running median over the last L inputs of a channel: an ordered window of
// values with ages, one removal and one insertion per sample.
#pragma once

#include <cstdint>

#include "filters/block_view.h"

namespace sondrix {

struct MedianEntry {
  double value;
  int32_t age;  // 0 marks the oldest sample, the next to leave
};

// Every value 0, entry i gets age i.
void MedianInit(MedianEntry* window, uint32_t length);

// Drops the oldest value, inserts v after the values <= v and returns the
// value of entry length / 2.
double MedianPush(MedianEntry* window, uint32_t length, double v);

// Replaces count samples of slot `slot` of a channel ring by their medians.
void MedianFilterBlock(const BlockView& view, uint32_t length, MedianEntry* window);

// The longest window the medians of PCM samples take.
constexpr uint32_t kPcmMedianMaxLength = 15;

// Running medians straight on interleaved little-endian PCM, 16-bit signed
// or 8-bit unsigned, of 1 or 2 channels: value i of out is the median of
// value i of in and the length - 1 values of its channel before it. A median
// is one of its inputs, so on samples that are integers these are the values
// MedianFilterBlock gives. `history` holds the (length - 1) * channels
// samples before in (oldest first, as PCM bytes) and moves on with the block;
// it starts as silence. Lengths 3 .. kPcmMedianMaxLength.
void MedianFilterPcm(const uint8_t* in, uint8_t* out, uint32_t frames, uint32_t channels,
                     uint32_t bits, uint32_t length, uint8_t* history);

// Bytes of that history.
inline uint32_t PcmMedianHistoryBytes(uint32_t channels, uint32_t bits, uint32_t length) {
  return (length - 1) * channels * (bits / 8);
}

}  // namespace sondrix
