#include "engine/fir_stage.h"

#include <algorithm>
#include <optional>

#include "filters/fir.h"

namespace sondrix {

namespace {

// The samples of a block that a processor's own cache no longer holds: up
// to that the block loop's thread filters a block faster alone, the
// samples it has just converted still at hand; beyond it the block comes
// from memory whichever thread takes it, and sharing out pays.
constexpr uint64_t kCachedSamples = uint64_t{1} << 17;

// Multiply-adds of the least slice worth a thread.
constexpr uint64_t kSliceWork = uint64_t{1} << 18;

}  // namespace

void FirFilterChannels(SlicePool& pool, const BlockView blocks[2], uint32_t channels,
                       const Complex* coefficients, uint32_t n, uint32_t offset) {
  channels = std::min<uint32_t>(channels, 2);
  const uint32_t threads = SlicePool::MachineHelpers() + 1;
  const uint64_t samples = static_cast<uint64_t>(blocks[0].count) * channels;
  std::optional<FirSlices> parts[2];
  uint32_t total = 0;
  for (uint32_t c = 0; c < channels; ++c) {
    const uint64_t work = static_cast<uint64_t>(blocks[c].count) * ((n + 1) / 2);
    // Two slices a thread over the channels, so that a thread that waits
    // for a processor leaves its share to the others.
    const uint64_t share = samples > kCachedSamples ? (2 * threads + channels - 1) / channels : 1;
    const uint32_t slices = static_cast<uint32_t>(std::min(share, work / kSliceWork));
    parts[c].emplace(blocks[c], coefficients, n, offset, std::max<uint32_t>(slices, 1));
    total += parts[c]->Count();
  }
  if (total <= channels) {
    for (uint32_t c = 0; c < channels; ++c) parts[c]->Filter(0);
    return;
  }
  const uint32_t first = parts[0]->Count();
  pool.Run(total, [&](uint32_t i) { i < first ? parts[0]->Filter(i) : parts[1]->Filter(i - first); });
}

}  // namespace sondrix
