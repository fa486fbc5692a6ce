// Both channels of a stage at once: channel 1 on a worker thread while the
// caller does channel 0 (or after it, when the worker has not yet started on
// it: on a busy machine a thread may wait long for a processor). Only for stages whose channels share no state that
// either writes; each channel's samples come out exactly as they would one
// channel after the other, so the block is done when the call returns.
#pragma once

#include <cstdint>
#include <functional>

namespace sondrix {

// Calls stage(c) for c = 0 .. channels - 1 (at most 2) and returns when all
// are done. Without a worker thread to spare the channels run in turn.
void ForEachChannel(uint32_t channels, const std::function<void(uint32_t)>& stage);

}  // namespace sondrix
