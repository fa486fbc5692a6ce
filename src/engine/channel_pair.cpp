/*
 * Splits a stage's two channels between the caller and one static worker that later calls reuse.
 */
#include "engine/channel_pair.h"

#include "engine/background_worker.h"

namespace sondrix {

void ForEachChannel(uint32_t channels, uint32_t frames,
                    const std::function<void(uint32_t)>& stage) {
  static BackgroundWorker worker;
  if (channels < 2 || frames < 2048 || !worker.Start()) {
    for (uint32_t c = 0; c < channels; ++c) stage(c);
    return;
  }
  // Holds stage by reference and is itself posted by address, so Finish must come before the
  // return.
  const std::function<void()> second = [&stage] { stage(1); };
  worker.Post(&second);
  stage(0);
  worker.Finish();
}

}  // namespace sondrix
