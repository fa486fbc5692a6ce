#include "wav/progress.h"

#include <cmath>

#include "platform/file.h"
#include "platform/message.h"

namespace sondrix {
namespace {

// trunc(x) as an int; values that do not fit (an endless input far past its
// estimate) stop at the limits instead of overflowing.
int TruncToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(x);
}

}  // namespace

void ShowProgress(const WavFormat& format, const std::string& out_file_name, bool file_size,
                  bool countdown, bool saturation, const WavFormat& input, uint64_t done,
                  uint64_t countdown_total, uint64_t total, double rate_ratio, uint32_t sat_count,
                  double volume, double min_gain_ratio) {
  if (countdown) {
    uint64_t q = SameFramesIn(countdown_total, input, format);
    // With nothing to count down from, nothing remains.
    int left = q == 0 ? 0
                      : 100 - TruncToInt(static_cast<double>(done) / static_cast<double>(q) * 100.0);
    Message("\rのこり %d    ", left);
    return;
  }
  double whole = static_cast<double>(SameFramesIn(total, input, format)) * rate_ratio;
  int percent = whole > 0.0 ? TruncToInt(static_cast<double>(done) / whole * 100.0) : 0;
  uint64_t seconds = format.nAvgBytesPerSec ? done / format.nAvgBytesPerSec : 0;
  Message("\routput %lu k (%lu M)[%lu s][%d %%]  ", static_cast<unsigned long>(done >> 10),
          static_cast<unsigned long>(done >> 20), static_cast<unsigned long>(seconds), percent);
  if (file_size) {
    int64_t size = FileSizeByName(out_file_name);
    if (size >= 0) {
      uint32_t low = static_cast<uint32_t>(size);
      Message("file %u k (%u M)  ", low / 1024, low / 1048576);
    }
  }
  if (saturation && sat_count > 0) {
    Message("飽和回数 %u 回 (-vol: %lf)", sat_count, volume * min_gain_ratio * 0.9);
  }
}

}  // namespace sondrix
