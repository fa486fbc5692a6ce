/*
 * Checks the conversion between packed PCM bytes and per-channel buffers of doubles, in both
 * directions. A channel buffer holds two slots of N frames each, and the calls take a slot index,
 * so the tests also look for writes into the other slot. The clip count, smallest gain ratio and
 * peak are passed by reference and carry over from call to call, so a test starts them afresh
 * where it wants separate figures. ChannelToPcm is first pinned to literal values, then serves as
 * the reference for ChannelsToPcm, which in turn confirms KeepPcmAsConverted.
 */
#include "engine/sample_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace sondrix {
namespace {

// Fills buffers before a conversion so that untouched entries can be told from written ones. Its
// fraction keeps it apart from 8 and 16-bit samples, which convert to whole numbers, and from the
// 0.0 of a cleared tail.
constexpr double kGuard = 12345.5;

// Writes one 16-bit value through ChannelToPcm and reports what was stored.
int16_t Store16(double x, double gain, bool clip, uint32_t& sat, double& ratio) {
  // The caller owns sat and ratio, so repeated calls accumulate in them. The peak stays local, as
  // the flag at the end of the call is false.
  const WavFormat f = MakeWavFormat(1, 44100, 16);
  std::vector<double> ch(8, 0.0);
  ch[0] = x;
  // Room for two mono frames though only one is converted: bytes 2 and 3 must keep 0xAA.
  uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  double peak = 0;
  ChannelToPcm(out, ch.data(), 1, f, 0, 4, sat, gain, ratio, clip, peak, false);
  EXPECT_EQ(out[2], 0xAA) << "wrote past the frame";
  // The two bytes are joined low byte first, as WAV stores them, and the cast brings the sign
  // back: 0xFF 0xFF becomes 65535 and then -1.
  return static_cast<int16_t>(out[0] | (out[1] << 8));
}

// Full scale is 32767 on both sides, and a value beyond it is stored one step inside, as 32766 or
// -32766. A stored 32767 therefore comes from a value that was not clipped.
TEST(ChannelToPcm, SixteenBitValuesClippingAndCounts) {
  struct Case {
    double x, gain;
    bool clip;
    int16_t stored;
    uint32_t counted;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The limit is applied to the scaled double before truncation. That is why 32767.9 is counted
  // and stored as 32766 although truncation alone would give 32767, and why -32768.0 counts as
  // clipped although 16 bits can hold it.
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
  // Count and ratio start anew for each row, so a row's count is 0 or 1 whatever came before it.
  for (const Case& c : cases) {
    uint32_t sat = 0;
    double ratio = 100.0;
    EXPECT_EQ(Store16(c.x, c.gain, c.clip, sat, ratio), c.stored) << c.x << " x " << c.gain;
    EXPECT_EQ(sat, c.counted) << c.x;
  }
}

// The ratio is full scale divided by the magnitude of the clipped value, which is the extra gain
// that would have just fitted it. Calls share one ratio and one count: the ratio can only fall,
// while the count rises by one per clipped value.
TEST(ChannelToPcm, MinGainRatioKeepsTheSmallest) {
  uint32_t sat = 0;
  // A clipped value gives a ratio below 1, so a start of 100 is replaced by the first clip and
  // otherwise shows that nothing clipped.
  double ratio = 100.0;
  Store16(20000.0, 2.0, true, sat, ratio);
  EXPECT_DOUBLE_EQ(ratio, 32767.0 / 40000.0);
  EXPECT_NEAR(ratio, 0.819175, 1e-6);
  Store16(33000.0, 1.0, true, sat, ratio);  // a milder clip does not raise it
  EXPECT_DOUBLE_EQ(ratio, 32767.0 / 40000.0);
  // The sign plays no part: 32767 / 65534 is 0.5, smaller than the 0.819 held so far, so it takes
  // over.
  Store16(-65534.0, 1.0, true, sat, ratio);
  EXPECT_DOUBLE_EQ(ratio, 32767.0 / 65534.0);
  EXPECT_EQ(sat, 3u);
  // A value within full scale leaves both the count and the ratio as they were.
  Store16(1000.0, 1.0, true, sat, ratio);
  EXPECT_EQ(sat, 3u);
  EXPECT_DOUBLE_EQ(ratio, 0.5);
}

// Eight-bit WAV samples are unsigned with silence at 128, so the stored byte is the truncated
// value plus 128: -0.7 truncates to 0 and is stored as 128, and 127 is stored as 255.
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
    // One byte more than the six frames need, to show a write past the end.
    std::vector<uint8_t> out(7, 0xAA);
    uint32_t sat = 0;
    double ratio = 100.0;
    double peak = 0;
    ChannelToPcm(out.data(), ch.data(), 6, f, 0, 8, sat, 1.0, ratio, c.clip, peak, true);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), c.bytes);
    EXPECT_EQ(out[6], 0xAA);
    EXPECT_EQ(sat, c.counted);
    // The peak is taken from the bytes after wrapping, not from the doubles. Without clipping 300
    // counts only as 44 and 130 as 126, so the largest magnitude is the 128 of -128.0; with
    // clipping it is the unclipped 127.
    EXPECT_EQ(peak, c.clip ? 127 : 128);
  }
}

TEST(ChannelToPcm, InterleavesIntoItsOwnChannelAndReadsTheRightSlot) {
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  const uint32_t N = 4;
  std::vector<double> ch(2 * N);
  for (uint32_t i = 0; i < 2 * N; ++i) ch[i] = 100.0 * (i + 1);  // slot 1 holds 500..800
  // Three stereo frames of four bytes, then two guard bytes.
  std::vector<uint8_t> out(4 * 3 + 2, 0xAA);
  uint32_t sat = 0;
  double ratio = 100.0;
  double peak = 0;
  // Channel 1 starts at byte 2 and steps by the block align of 4.
  ChannelToPcm(out.data() + 2, ch.data(), 3, f, 1, N, sat, 0.5, ratio, true, peak, true);
  // Slot 1 starts with 500, 600 and 700, which at gain 0.5 give 250, 300 and 350. Reading slot 0
  // by mistake would give 50, 100 and 150.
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
  // The sine stays below 30001, within full scale at both gains used below, so only the values
  // planted next can clip.
  for (uint32_t i = 0; i < n; ++i) ch[i] = std::sin(i * 0.37) * 30000.0 + 0.25;
  ch[300] = 70000.0;
  ch[301] = -65535.5;
  ch[777] = std::nan("");
  for (int bits : {16, 8}) {
    const WavFormat f = MakeWavFormat(2, 44100, static_cast<uint32_t>(bits));
    // Dividing by 256 brings the 16-bit range to the 8-bit one: 30000 becomes about 117, below
    // 127, while 70000 becomes about 273 and still clips.
    const double gain = bits == 16 ? 1.0 : 1.0 / 256;
    const double L = bits == 16 ? 32767 : 127;
    std::vector<uint8_t> out(n * f.nBlockAlign + 1, 0xAA);
    uint32_t sat = 0;
    double ratio = 100.0;
    double peak = 0;
    ChannelToPcm(out.data(), ch.data(), n, f, 0, n, sat, gain, ratio, true, peak, false);
    uint32_t expected_sat = 0;
    for (uint32_t i = 0; i < n; ++i) {
      double v = gain * ch[i];
      // A comparison with NaN is false, so a NaN is neither counted nor replaced here and reaches
      // the conversion below.
      if (std::fabs(v) > L) {
        ++expected_sat;
        v = v > 0 ? L - 1 : -(L - 1);
      }
      // Converting a NaN to an integer is undefined in C++, so the expected 0 has to be chosen
      // explicitly.
      const int64_t s = std::isnan(v) ? 0 : static_cast<int64_t>(v);
      const uint8_t* at = out.data() + i * f.nBlockAlign;
      const int32_t got = bits == 16 ? static_cast<int16_t>(at[0] | (at[1] << 8)) : at[0] - 128;
      ASSERT_EQ(got, s) << bits << " bits, frame " << i;
      // Half the block align is the first byte of channel 1, which this call for channel 0 must
      // step over: offset 2 at 16 bits, 1 at 8 bits.
      ASSERT_EQ(at[f.nBlockAlign / 2], 0xAA) << "the other channel was written";
    }
    EXPECT_EQ(sat, expected_sat);
    EXPECT_EQ(sat, 2u);
    // Of the two clipped values 70000 is the larger in magnitude, so it sets the ratio whichever
    // one was met first.
    EXPECT_DOUBLE_EQ(ratio, L / (gain * 70000.0));
  }
}

// The magnitude of -32768 is 32768, which a signed 16-bit integer cannot hold, so a peak worked
// out in that width would go wrong. The start value of 5 shows that a larger magnitude replaces an
// earlier peak.
TEST(ChannelToPcm, PeakHoldsFullNegativeSixteenBit) {
  const WavFormat f = MakeWavFormat(1, 44100, 16);
  const std::vector<double> ch = {-32768.0, 100.0};
  uint8_t out[4];
  uint32_t sat = 0;
  double ratio = 100.0;
  double peak = 5;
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

// Both channels at once: every packed format, frame counts that end inside
// a group of four and span several chunks of 256, a clipped value, a NaN and
// a huge value in some stretches only (the others stay within full scale);
// checked value by value against the conversion rule.
TEST(ChannelsToPcm, EveryFormatMatchesTheRuleValueByValue) {
  // 1031 is four chunks of 256 and seven frames more, that is one group of four and three single
  // frames. The slot length of 1100 is larger still, so the frames do not fill the slot.
  const uint32_t n = 1031, N = 1100;
  std::vector<double> a(2 * N), b(2 * N);
  for (uint32_t i = 0; i < 2 * N; ++i) {
    a[i] = std::sin(i * 0.37) * 30000.0 + 0.5;
    b[i] = std::cos(i * 0.11) * 20000.0 - 0.25;
  }
  // The three odd values fall into different chunks of slot 1: frame 300 into the second, 600 into
  // the third, and 1030 is the last frame of the short remainder. The first and fourth chunks stay
  // ordinary.
  a[N + 300] = 40000.0;
  a[N + 600] = std::nan("");
  b[N + 1030] = -1e300;
  double* const chans[2] = {a.data(), b.data()};
  struct Case {
    uint32_t channels, bits;
    double gain;
    bool clip, peak_flag;
  };
  // At gain 0.5 the 40000 shrinks to 20000 and fits, so in that row only the -1e300 in the second
  // channel clips. The mono rows never read the second channel and rely on the 40000 alone.
  const Case cases[] = {{2, 16, 1.0, true, true},       {2, 16, 0.5, true, true},
                        {1, 16, 1.0, true, true},       {2, 16, 1.0, false, true},
                        {2, 8, 1.0 / 250, true, true},  {1, 8, 1.0 / 250, true, false},
                        {2, 8, 1.0 / 300, false, true}, {1, 16, 0.9, false, false}};
  for (const Case& c : cases) {
    const WavFormat f = MakeWavFormat(c.channels, 44100, c.bits);
    const double L = c.bits == 16 ? 32767 : 127;
    std::vector<uint8_t> out(n * f.nBlockAlign + 8, 0xAA);
    uint32_t sat = 0;
    double ratio = 100.0;
    double peak = 0;
    ChannelsToPcm(out.data(), chans, n, f, 1, N, sat, c.gain, ratio, c.clip, peak, c.peak_flag);
    uint32_t expected_sat = 0;
    double expected_ratio = 100.0;
    double expected_peak = 0;
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t ch = 0; ch < c.channels; ++ch) {
        double v = c.gain * chans[ch][N + i];
        if (c.clip && std::fabs(v) > L) {
          ++expected_sat;
          expected_ratio = std::min(expected_ratio, L / std::fabs(v));
          v = v > 0 ? L - 1 : -(L - 1);
        }
        // A double outside the int64_t range may not be cast, so the huge negative value is given
        // its saturated result by hand. The data holds no huge positive value, so that side needs
        // no branch.
        const int64_t s = std::isnan(v) ? 0 : v <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(v);
        const uint8_t* at = out.data() + i * f.nBlockAlign + ch * c.bits / 8;
        const int32_t stored = c.bits == 16 ? static_cast<int16_t>(at[0] | (at[1] << 8))
                                            : at[0] - 128;
        // Without clipping the integer wraps to the sample width. For example 40000 / 300
        // truncates to 133, 133 + 128 is 261, the byte keeps 5, and the sample reads as -123.
        const int32_t want = c.bits == 16 ? static_cast<int16_t>(static_cast<uint16_t>(s))
                                          : static_cast<uint8_t>(s + 128) - 128;
        ASSERT_EQ(stored, want) << c.channels << "x" << c.bits << " frame " << i << " ch " << ch;
        expected_peak = std::max<double>(expected_peak, want < 0 ? -want : want);
      }
    }
    EXPECT_EQ(out[n * f.nBlockAlign], 0xAA) << "wrote past the last frame";
    EXPECT_EQ(sat, expected_sat);
    EXPECT_EQ(ratio, expected_ratio);
    EXPECT_EQ(peak, c.peak_flag ? expected_peak : 0);
    if (c.clip) {
      EXPECT_GT(sat, 0u) << "the table should clip somewhere";
    }
  }
}

// The packed path against the one-channel-at-a-time conversion on values at
// and just beyond full scale, infinities, NaN, -0 and denormals. The first
// stretch of 256 frames holds only values within full scale (they keep the
// fast path); each of the next holds one kind of value beyond it, in both
// channels; the last, of seven frames, one in its group of four and one after.
TEST(ChannelsToPcm, EdgeValuesGoAsChannelByChannel) {
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (uint32_t bits : {16u, 8u, 24u}) {
    // Full scale at the engines' scale.
    const double L = bits == 24 ? 8388607.0 / 256 : bits == 16 ? 32767.0 : 127.0;
    // nextafter gives the closest double above full scale, the smallest excess that must still
    // count as clipped; its counterpart among the values within is the closest double below.
    const double beyond[] = {std::nextafter(L, inf), -std::nextafter(L, inf), L + 1, -L - 1,
                             inf, -inf, std::nan(""), 1e300, -1e300};
    const double within[] = {L, -L, std::nextafter(L, 0.0), -0.0, tiny, -tiny, L - 0.5, 0.999};
    const uint32_t stretch = 256, n = stretch * (std::size(beyond) + 1) + 7, N = n + 50;
    std::vector<double> a(2 * N), b(2 * N);
    for (uint32_t i = 0; i < 2 * N; ++i) {
      a[i] = std::sin(i * 0.37) * (L - 2) + 0.5;
      b[i] = std::cos(i * 0.11) * (L - 2) - 0.25;
    }
    // The eight values within full scale land in frames 0 to 49 of one channel and 1 to 78 of the
    // other, all inside the first stretch of 256.
    for (uint32_t i = 0; i < std::size(within); ++i) a[N + 7 * i] = b[N + 11 * i + 1] = within[i];
    for (uint32_t i = 0; i < std::size(beyond); ++i) {
      // Value i goes into stretch i + 1 of both channels. The offsets 13 * i and 200 - 7 * i
      // differ between the channels and move with i, so the position within a group of four varies
      // too.
      a[N + stretch * (i + 1) + 13 * i] = beyond[i];
      b[N + stretch * (i + 1) + 200 - 7 * i] = beyond[i];
    }
    // Frame n - 2 is the sixth of the last seven, after their group of four; frame n - 6 is the
    // second, inside it.
    a[N + n - 2] = -inf;
    b[N + n - 6] = std::nan("");
    double* const chans[2] = {a.data(), b.data()};
    for (uint32_t channels : {1u, 2u}) {
      const WavFormat f = MakeWavFormat(channels, 44100, bits);
      // The gain moves the limit relative to the data: at 0.5 a value of L + 1 fits again, and at
      // 2.0 much of the sine goes beyond full scale, even in the first stretch.
      for (double gain : {1.0, 0.5, 2.0}) {
        for (int flags = 0; flags < 4; ++flags) {
          const bool clip = flags & 1, peak_flag = flags & 2;
          // Both buffers start with the same fill and are compared whole, so the eight bytes after
          // the last frame are covered as well.
          std::vector<uint8_t> fast(n * f.nBlockAlign + 8, 0xAA), slow = fast;
          uint32_t sat_fast = 0, sat_slow = 0;
          double ratio_fast = 100.0, ratio_slow = 100.0;
          double peak_fast = 0, peak_slow = 0;
          ChannelsToPcm(fast.data(), chans, n, f, 1, N, sat_fast, gain, ratio_fast, clip,
                        peak_fast, peak_flag);
          // The calls for the two channels share one count, ratio and peak, which gives totals
          // over both channels to set against the single packed call. The output offset is the
          // channel's byte position in a frame, 3 for the second channel at 24 bits.
          for (uint32_t c = 0; c < channels; ++c) {
            ChannelToPcm(slow.data() + c * bits / 8, chans[c], n, f, 1, N, sat_slow, gain,
                         ratio_slow, clip, peak_slow, peak_flag);
          }
          const std::string what = std::to_string(channels) + "x" + std::to_string(bits) +
                                   " gain " + std::to_string(gain) + " flags " +
                                   std::to_string(flags);
          ASSERT_EQ(fast, slow) << what;
          EXPECT_EQ(sat_fast, sat_slow) << what;
          EXPECT_EQ(ratio_fast, ratio_slow) << what;
          EXPECT_EQ(peak_fast, peak_slow) << what;
        }
      }
    }
  }
}

// PCM samples kept as they are: the lowest value, the only one beyond full
// scale, clips to -(full scale - 1) and counts, and only with clip; the peak
// is the largest stored magnitude. A long stretch holds no lowest value at
// all, so both the quick and the value-by-value way are taken; and all of it
// is what the conversion from doubles stores at gain 1.
TEST(KeepPcmAsConverted, TheLowestSampleClipsAndThePeakIsWhatIsStored) {
  for (uint32_t bits : {16u, 8u}) {
    const int32_t L = bits == 16 ? 32767 : 127;
    for (uint32_t channels : {1u, 2u}) {
      const WavFormat f = MakeWavFormat(channels, 44100, bits);
      // Mono gives 30001 values and stereo 60001. In stereo that is 30000 whole frames and one
      // value over, which lies outside the part handed to the conversion.
      const uint32_t values = 30001 * channels - (channels - 1);  // odd, beyond one stretch
      const uint32_t frames = values / channels;
      std::vector<int32_t> x(values);
      uint32_t seed = 7;
      for (uint32_t i = 0; i < values; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The remainder runs from 0 to 2 * L, so the random values span -L to L and never produce
        // the lowest value by chance.
        x[i] = static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(2 * L + 1)) - L;
        // Lowest values early on and at the very end only.
        if (i < 9000 && i % 997 == 5) x[i] = -L - 1;
      }
      // The last value of the last whole frame. With the ten planted below index 9000, clipping
      // must count eleven.
      x[frames * channels - 1] = -L - 1;
      std::vector<uint8_t> pcm(values * bits / 8);
      // Writes one value in the packed form: low byte first at 16 bits, offset by 128 at 8 bits.
      auto put = [&](std::vector<uint8_t>& to, uint32_t i, int32_t v) {
        if (bits == 16) {
          to[2 * i] = static_cast<uint8_t>(v);
          to[2 * i + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
        } else {
          to[i] = static_cast<uint8_t>(v + 128);
        }
      };
      for (uint32_t i = 0; i < values; ++i) put(pcm, i, x[i]);
      const uint32_t kept_values = frames * channels;
      for (int flags = 0; flags < 4; ++flags) {
        const bool clip = flags & 1, peak_flag = flags & 2;
        const std::string what = std::to_string(channels) + "x" + std::to_string(bits) +
                                 " flags " + std::to_string(flags);
        // The samples are changed in place, so both copies start from the original bytes and the
        // expected one is patched only where a value clips. Comparing them whole also shows that
        // the odd stereo value at the end is left alone.
        std::vector<uint8_t> kept = pcm, expected = pcm;
        uint32_t sat = 0, expected_sat = 0;
        double ratio = 100.0;
        double peak = 0, expected_peak = 0;
        for (uint32_t i = 0; i < kept_values; ++i) {
          int32_t v = x[i];
          if (clip && v == -L - 1) {
            ++expected_sat;
            v = -(L - 1);
            put(expected, i, v);
          }
          expected_peak = std::max<double>(expected_peak, v < 0 ? -v : v);
        }
        KeepPcmAsConverted(kept.data(), kept_values, f, sat, ratio, clip, peak, peak_flag);
        ASSERT_EQ(kept, expected) << what;
        EXPECT_EQ(sat, expected_sat) << what;
        // The lowest value is the only one that can clip, so the ratio is fixed: 32767 / 32768 at
        // 16 bits and 127 / 128 at 8 bits.
        EXPECT_EQ(ratio, clip ? static_cast<double>(L) / (L + 1) : 100.0) << what;
        EXPECT_EQ(peak, peak_flag ? expected_peak : 0) << what;

        // The same bytes and figures from the doubles.
        std::vector<double> a(frames + 8), b(frames + 8);
        for (uint32_t j = 0; j < frames; ++j) {
          a[j] = x[j * channels];
          b[j] = channels == 2 ? x[j * 2 + 1] : 0.0;
        }
        double* const chans[2] = {a.data(), b.data()};
        std::vector<uint8_t> converted(pcm.size());
        uint32_t sat_doubles = 0;
        double ratio_doubles = 100.0;
        double peak_doubles = 0;
        ChannelsToPcm(converted.data(), chans, frames, f, 0, frames + 8, sat_doubles, 1.0,
                      ratio_doubles, clip, peak_doubles, peak_flag);
        // The conversion from doubles writes whole frames only, so the odd stereo value is cut
        // from both buffers before they are compared.
        converted.resize(kept_values * bits / 8);
        kept.resize(kept_values * bits / 8);
        EXPECT_EQ(converted, kept) << what;
        EXPECT_EQ(sat_doubles, sat) << what;
        EXPECT_EQ(ratio_doubles, ratio) << what;
        EXPECT_EQ(peak_doubles, peak) << what;
      }
    }
  }
}

// Eleven frames go into slot 1 of 16. The rest of that slot must be cleared to 0.0 and slot 0 must
// keep its guard values.
TEST(PcmToChannels, EveryPackedFormatWithAnOddFrameCount) {
  const uint32_t N = 16, frames = 11;
  for (uint32_t channels : {1u, 2u}) {
    for (uint32_t bits : {8u, 16u, 24u}) {
      const WavFormat f = MakeWavFormat(channels, 44100, bits);
      std::vector<uint8_t> pcm(frames * f.nBlockAlign);
      for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 77 + 3);
      std::vector<double> a(2 * N, kGuard), b(2 * N, kGuard);
      double* const chans[2] = {a.data(), b.data()};
      uint32_t slot_frames[2] = {0, 0};
      PcmToChannels(pcm.data(), chans, static_cast<uint32_t>(pcm.size()), f, 1, N, slot_frames);
      EXPECT_EQ(slot_frames[1], frames);
      for (uint32_t c = 0; c < 2; ++c) {
        const std::vector<double>& got = c == 0 ? a : b;
        for (uint32_t j = 0; j < N; ++j) {
          double want = 0.0;
          if (c >= channels) {
            // With mono input that holds frames the second buffer is not written at all, not even
            // cleared.
            want = kGuard;
          } else if (j < frames) {
            const uint8_t* p = pcm.data() + j * f.nBlockAlign + c * bits / 8;
            if (bits == 24) {
              // Sign-extended, at the 16-bit scale.
              const int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
              // Values from 0x800000 up are negative: 0x800000 becomes -8388608, and divided by
              // 256 gives -32768, the lowest 16-bit value. The division by a power of two is
              // exact, so the comparison can be too.
              want = (v >= 0x800000 ? v - 0x1000000 : v) / 256.0;
            } else {
              want = bits == 16 ? static_cast<int16_t>(p[0] | (p[1] << 8)) : p[0] - 128;
            }
          }
          ASSERT_EQ(got[N + j], want) << channels << "x" << bits << " ch " << c << " frame " << j;
          ASSERT_EQ(got[j], kGuard);
        }
      }
    }
  }
}

// 1001 bytes are 250 frames of four bytes and one byte over. The return value of 1 is that
// leftover, and the frame count is written only for the slot being filled.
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
  // Not zero, so that decoding the stray byte as part of a frame would show up in the cleared
  // tail.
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

// Four frames fill a slot of four, so there is no tail to clear. The bytes 0, 128, 255 and 1
// become -128, 0, 127 and -127 once the offset of 128 is taken off.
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

// An empty fill differs from a mono fill with data: the slot is cleared in the second buffer too,
// although the format has one channel. With a size of 0 the source pointer may be null.
TEST(PcmToChannels, EmptyFillZeroesTheSlotOfBothBuffers) {
  const WavFormat f = MakeWavFormat(1, 22050, 16);
  std::vector<double> a(8, kGuard), b(8, kGuard);
  double* const chans[2] = {a.data(), b.data()};
  uint32_t frames[2] = {3, 4};
  PcmToChannels(nullptr, chans, 0, f, 1, 4, frames);
  EXPECT_EQ(frames[1], 0u);
  // The other slot's frame count stays as it was, so a fill that brings nothing does not disturb
  // the slot filled before it.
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
