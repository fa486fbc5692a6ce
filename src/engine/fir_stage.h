// A FIR over the block of each channel (-lpf and the other FIR types, the
// equaliser): in slices on the run's threads where the block is long enough
// to pay for handing them out, else one channel after the other.
#pragma once

#include <cstdint>

#include "engine/slice_pool.h"
#include "filters/block_view.h"
#include "filters/spectral.h"

namespace sondrix {

// Filters blocks[c] for c < channels (at most 2) in place; the same bits
// however the work is shared out.
void FirFilterChannels(SlicePool& pool, const BlockView blocks[2], uint32_t channels,
                       const Complex* coefficients, uint32_t n, uint32_t offset);

}  // namespace sondrix
