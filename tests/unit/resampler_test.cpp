#include "filters/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/stage_reports.h"
#include "filters/spectral.h"
#include "platform/message.h"
#include "support/messages.h"
#include "support/stage_ring.h"

namespace sondrix {
namespace {

class Resampler : public testing::Test {
 protected:
  ResamplerState st;  // each case its own

  // The stream through the stage as the engine runs it, one channel.
  std::vector<double> Run(const std::vector<double>& x, uint32_t d, int channel = 0) {
    EXPECT_EQ(ResamplerSetup(st, 48000, 44100, 21200, 100, 12287, d), DesignError::kNone);
    ResamplerReset(st);
    return test::RunStageRing(x, d, nullptr, [&](test::StageRing& r, uint32_t count, int p) {
      uint32_t produced = 0;
      ResampleBlock(st, BlockView{r.buffer.data(), static_cast<uint32_t>(p), count, d}, &produced,
                    channel);
      return produced;
    });
  }
};

TEST_F(Resampler, AcceptsOnly48000To44100) {
  struct Case { uint32_t in, out; DesignError error; } cases[] = {
      {48000, 44100, DesignError::kNone},
      {44100, 44100, DesignError::kResampleInRate},
      {48000, 48000, DesignError::kResampleOutRate},
      {22050, 32000, DesignError::kResampleOutRate}};
  for (const auto& tc : cases) {
    EXPECT_EQ(ResamplerSetup(st, tc.in, tc.out, 21200, 100, 12287, 1024), tc.error) << tc.in;
  }
  // What the engine prints for them.
  const test::Utf8Messages utf8;
  EXPECT_EQ(std::string(DesignErrorText(DesignError::kResampleInRate)),
            "リサンプリングの入力周波数は 48000 Hz にしてください\n");
  EXPECT_EQ(std::string(DesignErrorText(DesignError::kResampleOutRate)),
            "リサンプリングの出力周波数は 44100 Hz にしてください\n");
}

TEST_F(Resampler, PrototypeIsTheWindowedSinc) {
  // Five taps: centre e, then sin(e i pi)/(i pi) under the Kaiser weights
  // of distances 1 and 2 (the end weight is 1 / I0(beta)).
  std::vector<double> h(5);
  DesignResampleLowpass(h.data(), 5, 7056000, 100, 21200);
  const double e = 21200.0 / 3528000.0;
  const double beta = 0.1102 * (100 - 8.7);
  EXPECT_NEAR(beta, 10.06126, 1e-5);
  const double i0 = BesselI0(beta);
  EXPECT_EQ(h[2], e);
  EXPECT_NEAR(h[3], std::sin(e * M_PI) / M_PI * BesselI0(beta * std::sqrt(0.75)) / i0, 1e-15);
  EXPECT_NEAR(h[4], std::sin(2 * e * M_PI) / (2 * M_PI) / i0, 1e-18);
  EXPECT_EQ(h[0], h[4]);
  EXPECT_EQ(h[1], h[3]);
}

TEST_F(Resampler, TableRowsComeFromThePrototype) {
  ASSERT_EQ(ResamplerSetup(st, 48000, 44100, 21200, 100, 12287, 1024), DesignError::kNone);
  // Row 86 entry 83 is the prototype's centre tap 12287.
  EXPECT_NEAR(ResamplerTableEntry(st, 86, 83), 147.0 * 21200.0 / 3528000.0, 1e-15);
  std::vector<double> h(24575);
  DesignResampleLowpass(h.data(), 24575, 7056000, 100, 21200);
  EXPECT_EQ(ResamplerTableEntry(st, 5, 100), 147.0 * h[5 + 147 * 100]);
  EXPECT_EQ(ResamplerTableEntry(st, 146, 166), 147.0 * h[146 + 147 * 166]);
  // The factor 147 restores the gain lost to the zero insertion.
  for (uint32_t p = 0; p < 147; ++p) {
    double sum = 0.0;
    for (uint32_t t = 0; t < 167; ++t) sum += ResamplerTableEntry(st, p, t);
    EXPECT_NEAR(sum, 1.0, 1e-4) << "row " << p;
  }
}

TEST_F(Resampler, FrameCountsOfOneSecond) {
  // The blocks give ceil((147 * 48000 - 12229) / 160) outputs; the silence
  // that flushes the filter after them brings the rest of the 44100.
  const std::vector<double> x(48000, 0.0);
  for (uint32_t d : {1024u, 4096u, 65536u}) {
    EXPECT_EQ(Run(x, d).size(), 44024u) << "d=" << d;
  }
  // Full blocks after the first: floor(d * 147 / 160) or one more.
  ASSERT_EQ(ResamplerSetup(st, 48000, 44100, 21200, 100, 12287, 4096), DesignError::kNone);
  ResamplerReset(st);
  std::vector<double> ring(2 * 4096, 0.0);
  uint32_t produced = 0;
  ResampleBlock(st, BlockView{ring.data(), 0, 4096, 4096}, &produced, 1);
  bool saw[2] = {false, false};
  for (int b = 0; b < 40; ++b) {
    ResampleBlock(st, BlockView{ring.data(), static_cast<uint32_t>(b & 1), 4096, 4096}, &produced, 1);
    ASSERT_TRUE(produced == 3763 || produced == 3764) << produced;
    saw[produced - 3763] = true;
  }
  EXPECT_TRUE(saw[0] && saw[1]);
}

// The counts a splitter plans with are the ones the blocks produce, for
// blocks of any size, the first short of the filter included.
TEST_F(Resampler, OutputCountsFollowTheInputTaken) {
  const RatePlan plan = kResamplePlan;
  // The first output reads the input up to frame 167 - 84 = 83.
  EXPECT_EQ(plan.Available(83), 0u);
  EXPECT_EQ(plan.Available(84), 1u);
  EXPECT_EQ(plan.Available(48000), 44024u);
  const uint32_t d = 1024;
  ASSERT_EQ(ResamplerSetup(st, 48000, 44100, 21200, 100, 12287, d), DesignError::kNone);
  ResamplerReset(st);
  std::vector<double> ring(2 * d, 0.0);
  uint64_t taken = 0, given = 0;
  for (int b = 0; b < 400; ++b) {
    const uint32_t count = b % 5 == 0 ? 1 : (b * 389u) % d + 1;
    uint32_t produced = 0;
    ResampleBlock(st, BlockView{ring.data(), static_cast<uint32_t>(b & 1), count, d}, &produced, 0);
    taken += count;
    given += produced;
    ASSERT_EQ(plan.Available(taken), given) << "after " << taken << " frames";
  }
  for (uint64_t outputs = 0; outputs < 2000; ++outputs) {
    const uint64_t frames = plan.InputFor(outputs);
    ASSERT_EQ(plan.Available(frames), outputs) << outputs;
    if (frames > 0) {
      ASSERT_LT(plan.Available(frames - 1), outputs) << outputs;
    }
  }
}

TEST_F(Resampler, SineComesOutAtItsTime) {
  // Output n is the filter's output n - 77, centred on input time
  // 160 (n - 77) / 147 + 12262 / 147 = 160 n / 147 - 0.395.
  const double w = 2 * M_PI * 1000.0 / 48000.0;
  std::vector<double> x(48000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 10000.0 * std::sin(w * i);
  const std::vector<double> y = Run(x, 4096);
  double worst = 0.0;
  for (size_t n = 0; n < y.size(); ++n) {
    const double t = 160.0 * (n - 77.0) / 147.0 + 12262.0 / 147.0;
    if (t < 90 || t > 48000 - 90) continue;  // edges see the silence around the stream
    worst = std::max(worst, std::fabs(y[n] - 10000.0 * std::sin(w * t)));
  }
  EXPECT_LT(worst, 0.1);  // -100 dB of the amplitude
}

TEST_F(Resampler, BlockSizeDoesNotShowAndChannelsAreIndependent) {
  std::vector<double> x(30000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 8000.0 * std::sin(0.001 * i * i / 7.0) + (i % 13);
  const std::vector<double> a = Run(x, 1024);
  EXPECT_EQ(Run(x, 8192), a);
  EXPECT_EQ(Run(x, 65536, 1), a);

  // Interleaving the two channels block by block changes nothing either.
  ASSERT_EQ(ResamplerSetup(st, 48000, 44100, 21200, 100, 12287, 1024), DesignError::kNone);
  ResamplerReset(st);
  std::vector<double> left(2048), right(2048), out;
  for (size_t start = 0, b = 0; start < x.size(); start += 1024, ++b) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(1024, x.size() - start));
    const int slot = b & 1;
    for (uint32_t i = 0; i < count; ++i) {
      left[slot * 1024 + i] = x[start + i];
      right[slot * 1024 + i] = -x[start + i];
    }
    uint32_t pl = 0, pr = 0;
    ResampleBlock(st, BlockView{left.data(), static_cast<uint32_t>(slot), count, 1024}, &pl, 0);
    ResampleBlock(st, BlockView{right.data(), static_cast<uint32_t>(slot), count, 1024}, &pr, 1);
    ASSERT_EQ(pl, pr);
    for (uint32_t i = 0; i < pl; ++i) {
      out.push_back(left[slot * 1024 + i]);
      ASSERT_EQ(right[slot * 1024 + i], -left[slot * 1024 + i]);
    }
  }
  EXPECT_EQ(out, a);
}

TEST_F(Resampler, BlocksOfAFrameOrTwoGiveTheOutputsOfOneBlock) {
  // A split piece can be one or two frames long: such a block may hold no
  // output position, and must then produce nothing.
  const uint32_t d = 4096;
  std::vector<double> x(3000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 5000.0 * std::sin(0.01 * i) + (i % 7);
  const std::vector<double> whole = Run(x, d);
  ASSERT_EQ(ResamplerSetup(st, 48000, 44100, 21200, 100, 12287, d), DesignError::kNone);
  ResamplerReset(st);
  std::vector<double> ring(2 * d, 0.0), tiny;
  size_t at = 0;
  for (int b = 0; at < x.size(); ++b) {
    const uint32_t count = b == 0 ? 1000 : 1 + b % 2;
    const int slot = b & 1;
    std::copy(x.begin() + at, x.begin() + at + count, ring.begin() + slot * d);
    uint32_t produced = 0;
    ResampleBlock(st, BlockView{ring.data(), static_cast<uint32_t>(slot), count, d}, &produced, 0);
    tiny.insert(tiny.end(), ring.begin() + slot * d, ring.begin() + slot * d + produced);
    at += count;
  }
  ASSERT_EQ(tiny.size(), whole.size());
  for (size_t n = 0; n < whole.size(); ++n) ASSERT_NEAR(tiny[n], whole[n], 1e-6) << n;
}

TEST_F(Resampler, StreamStartsBehindSilence) {
  // Output j: row 160 (j - 77) mod 147 against the stream up to frame
  // 167 + floor(160 (j - 77) / 147), silence before the stream's start.
  const uint32_t d = 1024;
  ASSERT_EQ(ResamplerSetup(st, 48000, 44100, 21200, 100, 12287, d), DesignError::kNone);
  ResamplerReset(st);
  std::vector<double> x(1100);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 100.0 + i;
  std::vector<double> ring(2 * d, -1.0), y;
  for (uint32_t b = 0, at = 0; b < 2; at += b == 0 ? 100 : 1000, ++b) {
    const uint32_t count = b == 0 ? 100 : 1000;
    std::copy(x.begin() + at, x.begin() + at + count, ring.begin() + b * d);
    uint32_t produced = 0;
    ResampleBlock(st, BlockView{ring.data(), b, count, d}, &produced, 0);
    y.insert(y.end(), ring.begin() + b * d, ring.begin() + b * d + produced);
  }
  EXPECT_EQ(y.size(), kResamplePlan.Available(1100));
  for (size_t j = 0; j < y.size(); ++j) {
    const int64_t step = 160 * (static_cast<int64_t>(j) - 77);
    const int64_t row = ((step % 147) + 147) % 147;
    const int64_t position = 167 + (step - row) / 147;
    double want = 0.0;
    for (int64_t t = 0; t < 167; ++t) {
      const int64_t i = position - t;
      if (i >= 0) want += ResamplerTableEntry(st, static_cast<uint32_t>(row), static_cast<uint32_t>(t)) * x[i];
    }
    ASSERT_NEAR(y[j], want, 1e-9) << j;
  }
}

}  // namespace
}  // namespace sondrix
