// A few worker threads for the run that share out the slices of one job
// with the caller: each takes the next slice not yet taken until none is
// left, so a thread that waits for a processor (a busy machine) simply takes
// fewer. Only for slices that write apart: the result is the same however
// they are shared out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/background_worker.h"

namespace sondrix {

class SlicePool {
 public:
  // Up to `helpers` threads beside the caller, started at their first use.
  explicit SlicePool(uint32_t helpers = 0);

  // Calls slice(i) for i = 0 .. count - 1 and returns when all are done.
  void Run(uint32_t count, const std::function<void(uint32_t)>& slice);

  // Helpers for this machine: one fewer than its processors, at most 7.
  static uint32_t MachineHelpers();

 private:
  std::vector<std::unique_ptr<BackgroundWorker>> workers_;
};

}  // namespace sondrix
