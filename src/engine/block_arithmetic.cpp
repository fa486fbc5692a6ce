/*
 * Works out block-loop sizes from its arguments and the stage table, keeping no state. FillSize
 * gives the bytes of a fill, and FetchSize takes off those carried over. ComputeStageOffsets sums
 * lags; its reach is in frames, the unit SmallestBufferKb expects.
 */
#include "engine/block_arithmetic.h"

#include <algorithm>
#include <array>

#include "settings/stage_table.h"

namespace sondrix {

uint32_t FillSize(bool endless, uint32_t buffer_size, uint64_t segment_left, uint32_t mix_factor,
                  uint64_t out_bytes, uint32_t prev_bytes) {
  if (endless) return buffer_size;
  const uint64_t taken = static_cast<uint64_t>(mix_factor) * out_bytes + prev_bytes;
  // With 10000 left, 6000 taken and a 4096 buffer, 10096 covers the segment, so the fill is 4000.
  if (segment_left > taken + buffer_size) return buffer_size;
  return segment_left > taken ? static_cast<uint32_t>(segment_left - taken) : 0;
}

uint32_t FetchSize(bool endless, uint32_t fill_size, uint32_t carried, bool carried_alone,
                   uint64_t segment_unread) {
  if (carried > 0 && carried_alone) return 0;
  uint32_t want = fill_size > carried ? fill_size - carried : 0;
  if (!endless && want > segment_unread) want = static_cast<uint32_t>(segment_unread);
  return want;
}

StageOffsets ComputeStageOffsets(const RunSettings& s) {
  StageOffsets o;
  std::array<uint32_t, kStageCount> offsets{};
  uint32_t behind = 0;  // the lags of the enabled look-ahead stages after this one
  uint32_t reach = 0;
  // Backwards, so behind already holds the later lags: lags 10, 20, 30 in table order give offsets
  // 50, 30, 0.
  for (size_t i = Stages().size(); i-- > 0;) {
    const StageInfo& info = Stages()[i];
    if (!info.lag) continue;
    offsets[i] = behind;
    if (!info.on(s)) continue;
    reach = std::max(reach, behind + info.reach(s));
    behind += info.lag(s);
  }
  auto at = [&offsets](Stage stage) { return offsets[static_cast<size_t>(stage)]; };
  o.adaptive = at(Stage::kAdaptive);
  o.equaliser = at(Stage::kEqualiser);
  o.transform = at(Stage::kTransform);
  o.fir = at(Stage::kFir);
  o.reach = reach;
  return o;
}

uint32_t SmallestBufferKb(uint32_t reach, uint32_t block_align) {
  const uint64_t bytes = static_cast<uint64_t>(reach) * (block_align ? block_align : 1);
  // 3000 frames of 4 bytes are 12000 bytes: 4 and 8 KB fall short, 16 fits.
  uint32_t kb = 4;
  while (static_cast<uint64_t>(kb) * 1024 < bytes) kb *= 2;
  return kb;
}

}  // namespace sondrix
