/*
 * Runs a job's slices by giving helpers and caller the same drain loop, whose atomic counter hands
 * out each index once.
 */
#include "engine/slice_pool.h"

#include <atomic>
#include <thread>

namespace sondrix {

SlicePool::SlicePool(uint32_t helpers) {
  for (uint32_t i = 0; i < helpers; ++i) workers_.push_back(std::make_unique<BackgroundWorker>());
}

uint32_t SlicePool::MachineHelpers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? (cores - 1 < 7 ? cores - 1 : 7) : 0;
}

void SlicePool::Run(uint32_t count, const std::function<void(uint32_t)>& slice) {
  std::atomic<uint32_t> next{0};
  const std::function<void()> drain = [&] {
    for (uint32_t i; (i = next.fetch_add(1)) < count;) slice(i);
  };
  size_t posted = 0;
  // The caller drains too, so 3 slices post at most 2 helpers.
  while (posted < workers_.size() && posted + 1 < count && workers_[posted]->Start()) {
    workers_[posted++]->Post(&drain);
  }
  drain();
  // Posted workers use next and drain on this stack frame, so finish them before returning.
  for (size_t i = 0; i < posted; ++i) workers_[i]->Finish();
}

}  // namespace sondrix
