#include "filters/median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "filters/block_view.h"
#include "support/block_ring.h"

namespace sondrix {
namespace {

std::vector<double> Medians(uint32_t length, const std::vector<double>& input) {
  std::vector<MedianEntry> w(length + 64);
  MedianInit(w.data(), length);
  std::vector<double> out;
  for (double v : input) out.push_back(MedianPush(w.data(), length, v));
  return out;
}

TEST(MedianPush, ExamplesFromUse) {
  // A click between zeros never gets through a window of 3.
  EXPECT_EQ(Medians(3, {0, 0, 9, 0, 0}), (std::vector<double>{0, 0, 0, 0, 0}));
  // A rising ramp through a window of 5 comes out two samples late.
  std::vector<double> ramp;
  for (int i = 1; i <= 20; ++i) ramp.push_back(i);
  const std::vector<double> y = Medians(5, ramp);
  EXPECT_EQ(y[0], 0.0);  // four zeros and the first value
  for (size_t t = 4; t < ramp.size(); ++t) EXPECT_EQ(y[t], ramp[t - 2]) << t;
  // An even window gives the upper of the two middle values.
  EXPECT_EQ(Medians(4, {1, 2, 3, 4}).back(), 3.0);
  EXPECT_EQ(Medians(4, {-4, -3, -2, -1}).back(), -2.0);
}

TEST(MedianPush, EqualValuesGoAfterThoseAlreadyThere) {
  std::vector<MedianEntry> w(3);
  MedianInit(w.data(), 3);
  MedianPush(w.data(), 3, 0.0);  // the oldest zero leaves, the new zero goes last
  EXPECT_EQ(w[0].age, 0);
  EXPECT_EQ(w[1].age, 1);
  EXPECT_EQ(w[2].age, 2);
  MedianPush(w.data(), 3, 5.0);
  MedianPush(w.data(), 3, 5.0);
  EXPECT_EQ(w[0].value, 0.0);
  EXPECT_EQ(w[1].age, 1);  // the first 5
  EXPECT_EQ(w[2].age, 2);  // the second 5, behind it
}

TEST(MedianPush, MatchesTheSortedWindow) {
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> dist(-50, 50);  // many equal values
  for (uint32_t length : {3u, 4u, 5u, 64u, 1023u}) {
    std::vector<double> x(5000);
    for (auto& v : x) v = dist(gen);
    std::vector<MedianEntry> w(length);
    MedianInit(w.data(), length);
    std::vector<double> history(length - 1, 0.0);
    history.insert(history.end(), x.begin(), x.end());
    for (size_t t = 0; t < x.size(); ++t) {
      std::vector<double> window(history.begin() + t, history.begin() + t + length);
      std::sort(window.begin(), window.end());
      ASSERT_EQ(MedianPush(w.data(), length, x[t]), window[length / 2]) << length << " at " << t;
      std::vector<int> ages;
      for (uint32_t i = 0; i < length; ++i) {
        ages.push_back(w[i].age);
        if (i > 0) {
          ASSERT_LE(w[i - 1].value, w[i].value);
        }
      }
      std::sort(ages.begin(), ages.end());
      for (uint32_t i = 0; i < length; ++i) ASSERT_EQ(ages[i], int(i));
    }
  }
}

TEST(MedianPush, NewValueGoesAfterTheLastNotAboveItPastANan) {
  // A NaN is above nothing and goes first: [NaN 0 0]. The 5 then goes after
  // the last 0, past the NaN, so the median stays 0.
  const std::vector<double> y = Medians(3, {std::nan(""), 5.0, 1.0});
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 0.0);
  EXPECT_EQ(y[2], 1.0);  // [NaN 1 5]
}

TEST(MedianFilterBlock, WindowCarriesAcrossBlocksOfAnySize) {
  std::mt19937 gen(12);
  std::uniform_real_distribution<double> dist(-30000.0, 30000.0);
  std::vector<double> x(600007);
  for (auto& v : x) v = dist(gen);
  const std::vector<double> expected = Medians(7, x);
  for (uint32_t d : {1024u, 16384u, 262144u}) {
    std::vector<MedianEntry> w(7 + 64);
    MedianInit(w.data(), 7);
    const auto y = test::RunThroughRing(x, d, [&](double* r, uint32_t count, uint32_t s, uint32_t dd) {
      MedianFilterBlock(BlockView{r, static_cast<uint32_t>(s), count, dd}, 7, w.data());
    });
    EXPECT_EQ(y, expected) << d;
  }
}

TEST(MedianFilterBlock, SameValuesAndWindowAsPushingEverySample) {
  std::mt19937 gen(13);
  std::uniform_int_distribution<int> dist(-20, 20);  // ties everywhere
  for (uint32_t length : {3u, 4u, 5u, 8u, 15u, 16u, 31u}) {
    std::vector<MedianEntry> pushed(length), blocked(length + 64);
    MedianInit(pushed.data(), length);
    MedianInit(blocked.data(), length);
    // Blocks shorter and longer than the window, and than the inner chunks.
    for (uint32_t count : {1u, 2u, 7u, 4u, 3000u, 5u, 1u, 17u}) {
      std::vector<double> ring(2 * 4096, 0.0);
      std::vector<double> expected(count);
      for (uint32_t j = 0; j < count; ++j) {
        ring[4096 + j] = dist(gen) * 0.5;
        expected[j] = MedianPush(pushed.data(), length, ring[4096 + j]);
      }
      MedianFilterBlock(BlockView{ring.data(), 1, count, 4096}, length, blocked.data());
      for (uint32_t j = 0; j < count; ++j) ASSERT_EQ(ring[4096 + j], expected[j]) << length << " " << j;
      for (uint32_t i = 0; i < length; ++i) {
        ASSERT_EQ(blocked[i].value, pushed[i].value) << length << " entry " << i;
        ASSERT_EQ(blocked[i].age, pushed[i].age) << length << " entry " << i;
      }
    }
  }
}

// Bit for bit, since +0 and -0 compare equal: which of the two comes out
// follows their order of arrival. NaNs appear in some blocks only, and the
// window must come back to the fast order after them.
TEST(MedianFilterBlock, SignedZerosAndNansGoAsPushingEverySample) {
  std::mt19937 gen(14);
  const double values[] = {0.0, -0.0, 1.0, -1.0, 0.0, -0.0};
  auto bits = [](double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (uint32_t length : {3u, 4u, 5u, 15u, 16u}) {
    std::vector<MedianEntry> pushed(length), blocked(length + 64);
    MedianInit(pushed.data(), length);
    MedianInit(blocked.data(), length);
    for (int block = 0; block < 12; ++block) {
      const uint32_t count = block % 3 == 0 ? 3000 : 700;
      std::vector<double> ring(2 * 4096, 0.0);
      std::vector<double> expected(count);
      for (uint32_t j = 0; j < count; ++j) {
        double v = values[gen() % std::size(values)];
        if (block % 4 == 1 && j % 500 == 77) v = std::nan("");
        ring[j] = v;
        expected[j] = MedianPush(pushed.data(), length, v);
      }
      MedianFilterBlock(BlockView{ring.data(), 0, count, 4096}, length, blocked.data());
      for (uint32_t j = 0; j < count; ++j) {
        ASSERT_EQ(bits(ring[j]), bits(expected[j])) << length << " block " << block << " " << j;
      }
      for (uint32_t i = 0; i < length; ++i) {
        ASSERT_EQ(bits(blocked[i].value), bits(pushed[i].value)) << length << " entry " << i;
        ASSERT_EQ(blocked[i].age, pushed[i].age) << length << " entry " << i;
      }
    }
  }
}

// A -0 just before the block's inner chunk boundary (1024 values) and none
// after it: the first windows past the boundary still hold it, so which zero
// comes out must follow arrival there too.
TEST(MedianFilterBlock, NegativeZeroJustBeforeAChunkStillCounts) {
  auto bits = [](double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (uint32_t at : {1019u, 1020u, 1021u, 1022u, 1023u}) {
    const uint32_t length = 5, count = 2048;
    std::vector<MedianEntry> pushed(length), blocked(length);
    MedianInit(pushed.data(), length);
    MedianInit(blocked.data(), length);
    std::vector<double> block(count), expected(count);
    for (uint32_t j = 0; j < count; ++j) {
      block[j] = j == at ? -0.0 : (j % 3 == 0 ? 1.0 : 0.0);
      expected[j] = MedianPush(pushed.data(), length, block[j]);
    }
    MedianFilterBlock(BlockView{block.data(), 0, count, count}, length, blocked.data());
    for (uint32_t j = 0; j < count; ++j) ASSERT_EQ(bits(block[j]), bits(expected[j])) << at << " " << j;
  }
}

// Interleaved PCM through blocks of every size around the window, against
// the sorted windows of each channel (the values before the first sample
// silence): 16-bit signed and 8-bit unsigned, mono and stereo, every length.
TEST(MedianFilterPcm, EveryChannelGetsTheMiddleOfItsSortedWindow) {
  std::mt19937 gen(15);
  for (uint32_t bits : {16u, 8u}) {
    const int32_t lowest = bits == 16 ? -32768 : -128;
    const int32_t highest = bits == 16 ? 32767 : 127;
    // Extremes and ties among spread values.
    auto value = [&] {
      switch (gen() % 4) {
        case 0: return gen() % 2 ? lowest : highest;
        case 1: return static_cast<int32_t>(gen() % 5) - 2;
        default: return lowest + static_cast<int32_t>(gen() % (highest - lowest + 1));
      }
    };
    auto encode = [&](int32_t v, uint8_t* at) {
      if (bits == 16) {
        at[0] = static_cast<uint8_t>(v);
        at[1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
      } else {
        at[0] = static_cast<uint8_t>(v + 128);
      }
    };
    const uint32_t size = bits / 8;
    for (uint32_t channels : {1u, 2u}) {
      for (uint32_t length = 3; length <= kPcmMedianMaxLength; ++length) {
        std::vector<uint8_t> history(PcmMedianHistoryBytes(channels, bits, length),
                                     bits == 8 ? 0x80 : 0x00);
        std::vector<std::vector<int32_t>> seen(channels, std::vector<int32_t>(length - 1, 0));
        for (uint32_t frames : {1u, 2u, 7u, 0u, 3000u, 5u, 1u, 17u, 4099u, 3u}) {
          const uint32_t values = frames * channels;
          std::vector<uint8_t> in(values * size + 1), out(values * size + 1, 0xEE);
          std::vector<uint8_t> expected(values * size + 1, 0xEE);
          for (uint32_t i = 0; i < values; ++i) {
            const int32_t v = value();
            encode(v, &in[i * size]);
            std::vector<int32_t>& mine = seen[i % channels];
            mine.push_back(v);
            std::vector<int32_t> window(mine.end() - length, mine.end());
            std::sort(window.begin(), window.end());
            encode(window[length / 2], &expected[i * size]);
          }
          MedianFilterPcm(in.data(), out.data(), frames, channels, bits, length, history.data());
          ASSERT_EQ(out, expected) << bits << " bit, " << channels << " ch, length " << length
                                   << ", a block of " << frames;
        }
      }
    }
  }
}

}  // namespace
}  // namespace sondrix
