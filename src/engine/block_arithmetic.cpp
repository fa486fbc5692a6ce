/*
 * Works out fill, fetch and look-ahead sizes from the arguments alone; the sizes are unsigned, so
 * each difference is taken only after a comparison shows it cannot wrap.
 */
#include "engine/block_arithmetic.h"

namespace sondrix {

uint32_t FillSize(bool endless, uint32_t buffer_size, uint64_t segment_left, uint32_t mix_factor,
                  uint64_t out_bytes, uint32_t prev_bytes) {
  if (endless) return buffer_size;
  // With segment_left 10000, buffer_size 4096, mix_factor 2, out_bytes 3000 and prev_bytes 1000,
  // taken is 7000 and the fill is the remaining 3000.
  const uint64_t taken = static_cast<uint64_t>(mix_factor) * out_bytes + prev_bytes;
  if (segment_left > taken + buffer_size) return buffer_size;
  return segment_left > taken ? static_cast<uint32_t>(segment_left - taken) : 0;
}

uint32_t FetchSize(bool endless, uint32_t fill_size, uint32_t carried, bool carried_alone,
                   uint64_t segment_unread) {
  if (carried > 0 && carried_alone) return 0;
  uint32_t want = fill_size > carried ? fill_size - carried : 0;
  // The cast loses nothing: segment_unread is below the 32-bit want here.
  if (!endless && want > segment_unread) want = static_cast<uint32_t>(segment_unread);
  return want;
}

StageOffsets ComputeStageOffsets(const RunSettings& s) {
  const uint32_t fl = s.bFir ? static_cast<uint32_t>(s.nFirLength) : 0;
  const uint32_t el = s.bEq ? static_cast<uint32_t>(s.nEqLength) : 0;
  const uint32_t tl = s.bTf ? static_cast<uint32_t>(s.nTfLength) : 0;
  StageOffsets o;
  o.fir = 0;
  o.transform = fl;
  // Only half the transform length counts: with fl 1024, tl 512 and el 2048 the equaliser starts
  // at 1280 and the adaptive stage at 3328.
  o.equaliser = tl / 2 + fl;
  o.adaptive = fl + el + tl / 2;
  // A transform frame of N starts at any position of a short block, so the
  // whole frame counts; the adaptive filter writes n + delay ahead.
  uint32_t reach = 0;
  auto widen = [&reach](uint32_t r) {
    if (r > reach) reach = r;
  };
  if (s.bFir) widen(o.fir + fl);
  if (s.bTf) widen(o.transform + tl);
  if (s.bEq) widen(o.equaliser + el);
  if (s.bAdp) {
    widen(o.adaptive + static_cast<uint32_t>(s.nAdpLength) + static_cast<uint32_t>(s.nAdpLate));
  }
  o.reach = reach;
  return o;
}

uint32_t SmallestBufferKb(uint32_t reach, uint32_t block_align) {
  const uint64_t bytes = static_cast<uint64_t>(reach) * (block_align ? block_align : 1);
  // A reach of 5000 frames of 4 bytes needs 20000 bytes: 16 KB is too small, so 32 is returned.
  uint32_t kb = 4;
  while (static_cast<uint64_t>(kb) * 1024 < bytes) kb *= 2;
  return kb;
}

}  // namespace sondrix
