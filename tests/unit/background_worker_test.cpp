#include "engine/background_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace sondrix {
namespace {

TEST(BackgroundWorker, RunsEachPostedJobOnceWhetherTakenOrNot) {
  BackgroundWorker worker;
  ASSERT_TRUE(worker.Start());
  std::atomic<int> runs{0};
  const std::function<void()> job = [&] { ++runs; };
  for (int i = 0; i < 1000; ++i) {
    worker.Post(&job);
    worker.Finish();
  }
  EXPECT_EQ(runs.load(), 1000);
}

#ifndef NDEBUG
// A second job offered before the first is finished is a fault of the
// caller: it would replace the job the worker may be running.
TEST(BackgroundWorker, PostingToABusyWorkerIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        BackgroundWorker worker;
        worker.Start();
        // Offered or running, it is not finished when the second comes.
        const std::function<void()> job = [] { std::this_thread::sleep_for(std::chrono::seconds(30)); };
        worker.Post(&job);
        worker.Post(&job);
      },
      "busy worker");
}
#endif

}  // namespace
}  // namespace sondrix
