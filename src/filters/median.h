// Running median over the last L inputs of a channel: an ordered window of
// values with ages, one removal and one insertion per sample.
#pragma once

#include <cstdint>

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
void MedianFilterBlock(double* buffer, uint32_t count, uint32_t length, uint32_t slot, uint32_t d,
                       MedianEntry* window);

}  // namespace sondrix
