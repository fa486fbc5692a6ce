#include "engine/fir_stage.h"

#include <algorithm>
#include <optional>

#include "filters/fir.h"

namespace sondrix {

namespace {

// Multiply-adds of the least slice worth a thread, about what waking a
// helper costs on a virtual machine: a block of -buf 64 stays on the run's
// own thread, one of -buf 128 is about even.
constexpr uint64_t kSliceWork = uint64_t{1} << 18;

}  // namespace

void FirFilterChannels(SlicePool& pool, const BlockView blocks[2], uint32_t channels,
                       const Complex* coefficients, uint32_t n, uint32_t offset) {
  channels = std::min<uint32_t>(channels, 2);
  const uint32_t threads = SlicePool::MachineHelpers() + 1;
  std::optional<FirSlices> parts[2];
  uint32_t total = 0;
  for (uint32_t c = 0; c < channels; ++c) {
    const uint64_t work = static_cast<uint64_t>(blocks[c].count) * ((n + 1) / 2);
    // Two slices a thread over the channels, so that a thread that waits
    // for a processor leaves its share to the others.
    const uint64_t share = (2 * threads + channels - 1) / channels;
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
