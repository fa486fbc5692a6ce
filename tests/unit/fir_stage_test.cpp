#include "engine/fir_stage.h"

#include <gtest/gtest.h>

#include <vector>

#include "filters/fir.h"
#include "support/noise.h"

namespace sondrix {
namespace {

// Blocks long enough to be shared out over the helpers: both channels come
// out as one channel after the other filtered alone, in a full and a
// partial block, and with a second stage at an offset.
TEST(FirFilterChannels, SharedOutEqualsOneChannelAfterTheOther) {
  const uint32_t d = 131072, n = 63;
  std::vector<Complex> c(n + 64);
  DesignError error = DesignError::kNone;
  ASSERT_EQ(DesignFir(kFirLowPass, c.data(), n, 96000, 150, 0, 8000, error), 1);
  SlicePool pool(SlicePool::MachineHelpers());
  for (uint32_t count : {d, 99991u}) {
    for (uint32_t offset : {0u, 127u}) {
      std::vector<double> rings[2], expected[2];
      for (uint32_t ch = 0; ch < 2; ++ch) {
        rings[ch] = test::Noise(2 * d, 20000.0, 5 + ch);
        expected[ch] = rings[ch];
        FirFilterBlock(BlockView{expected[ch].data(), 1, count, d}, c.data(), n, offset);
      }
      const BlockView blocks[2] = {BlockView{rings[0].data(), 1, count, d},
                                   BlockView{rings[1].data(), 1, count, d}};
      FirFilterChannels(pool, blocks, 2, c.data(), n, offset);
      for (uint32_t ch = 0; ch < 2; ++ch) {
        EXPECT_TRUE(rings[ch] == expected[ch]) << "count " << count << " offset " << offset;
      }
    }
  }
}

}  // namespace
}  // namespace sondrix
