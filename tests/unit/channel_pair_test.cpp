#include "engine/channel_pair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace sondrix {
namespace {

// Each channel once, and the call returns only when both are done, however
// much longer one takes than the other (a stage reads its results at once):
// short blocks in turn, long ones on two threads.
TEST(ChannelPair, RunsEveryChannelOnceAndReturnsWhenAllAreDone) {
  for (uint32_t channels : {0u, 1u, 2u}) {
    for (int round = 0; round < 50; ++round) {
      std::atomic<int> calls[2] = {0, 0};
      int results[2] = {-1, -1};
      ForEachChannel(channels, round % 3 == 0 ? 1024u : 65536u, [&](uint32_t c) {
        if (c == static_cast<uint32_t>(round % 2) && round % 10 == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ++calls[c];
        results[c] = round;
      });
      for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(calls[c].load(), c < channels ? 1 : 0) << channels << " channels";
        EXPECT_EQ(results[c], c < channels ? round : -1) << channels << " channels";
      }
    }
  }
}

}  // namespace
}  // namespace sondrix
