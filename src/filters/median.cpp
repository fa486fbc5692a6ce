#include "filters/median.h"

#include <cstring>

namespace sondrix {

void MedianInit(MedianEntry* window, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) window[i] = MedianEntry{0.0, static_cast<int32_t>(i)};
}

double MedianPush(MedianEntry* w, uint32_t length, double v) {
  // One sweep: find the oldest, age everything, and count the values <= v
  // (ascending order makes them a prefix).
  uint32_t oldest = 0;
  uint32_t notAbove = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (w[i].age == 0) oldest = i;
    --w[i].age;
    if (w[i].value <= v) notAbove = i + 1;
  }
  // Insertion point among the entries that stay.
  const uint32_t at = oldest < notAbove ? notAbove - 1 : notAbove;
  if (at > oldest)
    std::memmove(w + oldest, w + oldest + 1, (at - oldest) * sizeof(MedianEntry));
  else if (at < oldest)
    std::memmove(w + at + 1, w + at, (oldest - at) * sizeof(MedianEntry));
  w[at] = MedianEntry{v, static_cast<int32_t>(length) - 1};
  return w[length / 2].value;
}

void MedianFilterBlock(double* buffer, uint32_t count, uint32_t length, uint32_t slot, uint32_t d,
                       MedianEntry* window) {
  double* block = buffer + static_cast<size_t>(slot) * d;
  for (uint32_t j = 0; j < count; ++j) block[j] = MedianPush(window, length, block[j]);
}

}  // namespace sondrix
