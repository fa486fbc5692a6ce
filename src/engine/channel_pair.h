// Both channels of a stage at once: channel 1 on a worker thread while the
// caller does channel 0 (or after it, when the worker has not yet started on
// it: on a busy machine a thread may wait long for a processor). Only for stages whose channels share no state that
// either writes; each channel's samples come out exactly as they would one
// channel after the other, so the block is done when the call returns.
#pragma once

#include <cstdint>
#include <functional>

namespace sondrix {

// Calls stage(c) for c = 0 .. channels - 1 (at most 2), each on `frames`
// frames, and returns when all are done. The channels run in turn without a
// worker thread to spare, and for blocks under 2048 frames: handing a
// channel of the resampler over and back costs more than it saves there.
void ForEachChannel(uint32_t channels, uint32_t frames,
                    const std::function<void(uint32_t)>& stage);

}  // namespace sondrix
