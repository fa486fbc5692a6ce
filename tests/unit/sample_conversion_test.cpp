#include "engine/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace sondrix {
namespace {

constexpr double kGuard = 12345.5;

// Writes one 16-bit value through ChannelToPcm and reports what was stored.
int16_t Store16(double x, double gain, bool clip, uint32_t& sat, double& ratio) {
  const WavFormat f = MakeWavFormat(1, 44100, 16);
  std::vector<double> ch(8, 0.0);
  ch[0] = x;
  uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  int32_t peak = 0;
  ChannelToPcm(out, ch.data(), 1, f, 0, 4, sat, gain, ratio, clip, peak, false);
  EXPECT_EQ(out[2], 0xAA) << "wrote past the frame";
  return static_cast<int16_t>(out[0] | (out[1] << 8));
}

TEST(ChannelToPcm, SixteenBitValuesClippingAndCounts) {
  struct Case {
    double x, gain;
    bool clip;
    int16_t stored;
    uint32_t counted;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {1000.0, 2.0, true, 2000, 0},
      {20000.0, 2.0, true, 32766, 1},
      {-32768.0, 1.0, true, -32766, 1},
      {32767.9, 1.0, true, 32766, 1},
      {32767.0, 1.0, true, 32767, 0},
      {-32767.0, 1.0, true, -32767, 0},
      {-1.9, 1.0, true, -1, 0},           // truncation toward zero
      {40000.0, 1.0, false, -25536, 0},   // -nsat: low 16 bits of 40000
      {-32768.0, 1.0, false, -32768, 0},
      {std::nan(""), 1.0, true, 0, 0},    // NaN is not above full scale and stores 0
      {std::nan(""), 1.0, false, 0, 0},
      {1e300, 1.0, false, -1, 0},         // saturates to INT64_MAX, low bits 0xFFFF
      {-1e300, 1.0, false, 0, 0},         // INT64_MIN, low bits 0
      {inf, 1.0, true, 32766, 1},
  };
  for (const Case& c : cases) {
    uint32_t sat = 0;
    double ratio = 100.0;
    EXPECT_EQ(Store16(c.x, c.gain, c.clip, sat, ratio), c.stored) << c.x << " x " << c.gain;
    EXPECT_EQ(sat, c.counted) << c.x;
  }
}

TEST(ChannelToPcm, MinGainRatioKeepsTheSmallest) {
  uint32_t sat = 0;
  double ratio = 100.0;
  Store16(20000.0, 2.0, true, sat, ratio);
  EXPECT_DOUBLE_EQ(ratio, 32767.0 / 40000.0);
  EXPECT_NEAR(ratio, 0.819175, 1e-6);
  Store16(33000.0, 1.0, true, sat, ratio);  // a milder clip does not raise it
  EXPECT_DOUBLE_EQ(ratio, 32767.0 / 40000.0);
  Store16(-65534.0, 1.0, true, sat, ratio);
  EXPECT_DOUBLE_EQ(ratio, 32767.0 / 65534.0);
  EXPECT_EQ(sat, 3u);
  Store16(1000.0, 1.0, true, sat, ratio);
  EXPECT_EQ(sat, 3u);
  EXPECT_DOUBLE_EQ(ratio, 0.5);
}

TEST(ChannelToPcm, EightBitValues) {
  const WavFormat f = MakeWavFormat(1, 8000, 8);
  const std::vector<double> ch = {130.0, -0.7, 127.0, -128.0, -127.0, 300.0, 0.0, 0.0};
  struct Case {
    bool clip;
    std::vector<uint8_t> bytes;
    uint32_t counted;
  };
  // 130 -> 126, -128 -> -126 when clipping; 300 wraps to 44 + 128 = 172 without.
  const Case cases[] = {{true, {254, 128, 255, 2, 1, 254}, 3},
                        {false, {2, 128, 255, 0, 1, 172}, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out(7, 0xAA);
    uint32_t sat = 0;
    double ratio = 100.0;
    int32_t peak = 0;
    ChannelToPcm(out.data(), ch.data(), 6, f, 0, 8, sat, 1.0, ratio, c.clip, peak, true);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), c.bytes);
    EXPECT_EQ(out[6], 0xAA);
    EXPECT_EQ(sat, c.counted);
    EXPECT_EQ(peak, c.clip ? 127 : 128);
  }
}

TEST(ChannelToPcm, InterleavesIntoItsOwnChannelAndReadsTheRightSlot) {
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  const uint32_t N = 4;
  std::vector<double> ch(2 * N);
  for (uint32_t i = 0; i < 2 * N; ++i) ch[i] = 100.0 * (i + 1);  // slot 1 holds 500..800
  std::vector<uint8_t> out(4 * 3 + 2, 0xAA);
  uint32_t sat = 0;
  double ratio = 100.0;
  int32_t peak = 0;
  // Channel 1 starts at byte 2 and steps by the block align of 4.
  ChannelToPcm(out.data() + 2, ch.data(), 3, f, 1, N, sat, 0.5, ratio, true, peak, true);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(out[4 * j], 0xAA);
    EXPECT_EQ(out[4 * j + 1], 0xAA);
    EXPECT_EQ(static_cast<int16_t>(out[4 * j + 2] | (out[4 * j + 3] << 8)), 250 + 50 * j);
  }
  EXPECT_EQ(out[12], 0xAA);
  EXPECT_EQ(peak, 350);
}

TEST(ChannelToPcm, LongRunsWithAFewClippedValuesAmongCleanOnes) {
  // Values far apart, so clean stretches and single clipped values (and a
  // NaN) share a run of several hundred frames.
  const uint32_t n = 1000;
  std::vector<double> ch(n);
  for (uint32_t i = 0; i < n; ++i) ch[i] = std::sin(i * 0.37) * 30000.0 + 0.25;
  ch[300] = 70000.0;
  ch[301] = -65535.5;
  ch[777] = std::nan("");
  for (int bits : {16, 8}) {
    const WavFormat f = MakeWavFormat(2, 44100, static_cast<uint32_t>(bits));
    const double gain = bits == 16 ? 1.0 : 1.0 / 256;
    const double L = bits == 16 ? 32767 : 127;
    std::vector<uint8_t> out(n * f.nBlockAlign + 1, 0xAA);
    uint32_t sat = 0;
    double ratio = 100.0;
    int32_t peak = 0;
    ChannelToPcm(out.data(), ch.data(), n, f, 0, n, sat, gain, ratio, true, peak, false);
    uint32_t expected_sat = 0;
    for (uint32_t i = 0; i < n; ++i) {
      double v = gain * ch[i];
      if (std::fabs(v) > L) {
        ++expected_sat;
        v = v > 0 ? L - 1 : -(L - 1);
      }
      const int64_t s = std::isnan(v) ? 0 : static_cast<int64_t>(v);
      const uint8_t* at = out.data() + i * f.nBlockAlign;
      const int32_t got = bits == 16 ? static_cast<int16_t>(at[0] | (at[1] << 8)) : at[0] - 128;
      ASSERT_EQ(got, s) << bits << " bits, frame " << i;
      ASSERT_EQ(at[f.nBlockAlign / 2], 0xAA) << "the other channel was written";
    }
    EXPECT_EQ(sat, expected_sat);
    EXPECT_EQ(sat, 2u);
    EXPECT_DOUBLE_EQ(ratio, L / (gain * 70000.0));
  }
}

TEST(ChannelToPcm, PeakHoldsFullNegativeSixteenBit) {
  const WavFormat f = MakeWavFormat(1, 44100, 16);
  const std::vector<double> ch = {-32768.0, 100.0};
  uint8_t out[4];
  uint32_t sat = 0;
  double ratio = 100.0;
  int32_t peak = 5;
  ChannelToPcm(out, ch.data(), 2, f, 0, 2, sat, 1.0, ratio, false, peak, true);
  EXPECT_EQ(peak, 32768);
  // The peak follows what was stored, so a clipped value counts as 32766.
  peak = 0;
  ChannelToPcm(out, ch.data(), 2, f, 0, 2, sat, 1.0, ratio, true, peak, true);
  EXPECT_EQ(peak, 32766);
  // Without the peak flag it is left alone.
  peak = 7;
  ChannelToPcm(out, ch.data(), 2, f, 0, 2, sat, 1.0, ratio, true, peak, false);
  EXPECT_EQ(peak, 7);
}

TEST(PcmToChannels, StereoSixteenBitPartialFrameAndZeroTail) {
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  const uint32_t N = 256;
  std::vector<uint8_t> pcm(1001);
  for (size_t j = 0; j < 250; ++j) {
    const int16_t l = static_cast<int16_t>(j * 3 - 300), r = static_cast<int16_t>(-32768 + j);
    pcm[4 * j] = static_cast<uint8_t>(l);
    pcm[4 * j + 1] = static_cast<uint8_t>(static_cast<uint16_t>(l) >> 8);
    pcm[4 * j + 2] = static_cast<uint8_t>(r);
    pcm[4 * j + 3] = static_cast<uint8_t>(static_cast<uint16_t>(r) >> 8);
  }
  pcm[1000] = 0x7F;
  std::vector<double> a(2 * N, kGuard), b(2 * N, kGuard);
  double* const chans[2] = {a.data(), b.data()};
  uint32_t frames[2] = {99, 99};
  EXPECT_EQ(PcmToChannels(pcm.data(), chans, 1001, f, 1, N, frames), 1);
  EXPECT_EQ(frames[1], 250u);
  EXPECT_EQ(frames[0], 99u);
  for (uint32_t j = 0; j < 250; ++j) {
    ASSERT_EQ(a[N + j], static_cast<double>(static_cast<int>(j) * 3 - 300)) << j;
    ASSERT_EQ(b[N + j], -32768.0 + j) << j;
  }
  for (uint32_t j = 250; j < N; ++j) {
    ASSERT_EQ(a[N + j], 0.0);
    ASSERT_EQ(b[N + j], 0.0);
  }
  for (uint32_t j = 0; j < N; ++j) ASSERT_EQ(a[j], kGuard) << "slot 0 touched";
}

TEST(PcmToChannels, EightBitMonoLeavesSecondBufferAlone) {
  const WavFormat f = MakeWavFormat(1, 8000, 8);
  const uint8_t pcm[] = {0, 128, 255, 1};
  std::vector<double> a(8, kGuard), b(8, kGuard);
  double* const chans[2] = {a.data(), b.data()};
  uint32_t frames[2] = {0, 0};
  PcmToChannels(pcm, chans, 4, f, 0, 4, frames);
  EXPECT_EQ(frames[0], 4u);
  EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 4), (std::vector<double>{-128, 0, 127, -127}));
  EXPECT_EQ(b, std::vector<double>(8, kGuard));
}

TEST(PcmToChannels, EmptyFillZeroesTheSlotOfBothBuffers) {
  const WavFormat f = MakeWavFormat(1, 22050, 16);
  std::vector<double> a(8, kGuard), b(8, kGuard);
  double* const chans[2] = {a.data(), b.data()};
  uint32_t frames[2] = {3, 4};
  PcmToChannels(nullptr, chans, 0, f, 1, 4, frames);
  EXPECT_EQ(frames[1], 0u);
  EXPECT_EQ(frames[0], 3u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a[i], kGuard);
    EXPECT_EQ(b[i], kGuard);
    EXPECT_EQ(a[4 + i], 0.0);
    EXPECT_EQ(b[4 + i], 0.0);
  }
}

}  // namespace
}  // namespace sondrix
