/*
 * Pins down the two-segment dynamics curve and the code that applies it to sample buffers.
 * Expected values follow from the corner points of the curve: the origin, (X, Y) and (F, Mx), with
 * X, Y and Mx in sample units and F as full scale. The tests go from the curve for a single
 * magnitude, through signed samples in a ring slot and runs at several block sizes, to the
 * dynchara.txt listing, whose upper-segment values are checked against the same curve function.
 */
#include "filters/compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/stage_reports.h"
#include "filters/block_view.h"
#include "platform/message.h"
#include "support/block_ring.h"
#include "support/cli_runner.h"
#include "support/messages.h"

namespace sondrix {
namespace {

using test::Lines;

const WavFormat kStereo16 = MakeWavFormat(2, 44100, 16);
const WavFormat kMono8 = MakeWavFormat(1, 22050, 8);

TEST(Compressor, ScaleAndFullScale) {
  EXPECT_EQ(CompressorScale(kStereo16), 32766.0);
  EXPECT_EQ(CompressorScale(kMono8), 126.0);
  EXPECT_EQ(CompressorFullScale(kStereo16), 32767u);
  EXPECT_EQ(CompressorFullScale(kMono8), 127u);
}

// Settings are scaled by 32766, while the input axis ends at 32767. X is 8191.5 and Y is 16383, so
// an input of 4095.75 gives 8191.5 and full scale gives Mx = 29489.4.
TEST(Compressor, CurvePoints) {
  // -dyn 0.25 0.5 0.9 on 16-bit output.
  const double x = 0.25 * 32766, y = 0.5 * 32766, mx = 0.9 * 32766, f = 32767;
  struct Case { double a, out; };
  const Case cases[] = {
      {0.0, 0.0},
      {x / 2, y / 2},             // gain 2 below the threshold
      {x, y},                     // the upper line starts at (X, Y)
      {f, mx},                    // and ends at (F, Mx)
      {(x + f) / 2, (y + mx) / 2},
      {40000.0, y + (40000.0 - x) * (mx - y) / (f - x)},  // beyond full scale it keeps going
  };
  for (const Case& c : cases) EXPECT_NEAR(CompressorCurve(c.a, f, x, y, mx), c.out, 1e-9) << c.a;
  // Just below the threshold the lower segment applies.
  EXPECT_NEAR(CompressorCurve(std::nextafter(x, 0.0), f, x, 0.5 * x, mx), 0.5 * x, 1e-9);
}

TEST(ApplyCompressor, SignsZeroAndTheUnityCase) {
  // -dyn 0.5 0.5 1: nothing changes below half scale, 32767 becomes 32766.
  const double x = 0.5 * 32766, y = 0.5 * 32766, mx = 32766;
  // Two slots of four samples each. The view below selects slot 1, which is ring[4] to ring[7].
  std::vector<double> ring = {0.0, 1000.0, -16000.0, 32767.0, -32767.0, -x, 12.5, 0.0};
  ApplyCompressor(BlockView{ring.data(), 1, 4, 4}, kStereo16, x, y, mx);
  EXPECT_EQ(ring[0], 0.0);      // slot 0 untouched
  EXPECT_EQ(ring[1], 1000.0);
  EXPECT_NEAR(ring[4], -32766.0, 1e-9);
  EXPECT_NEAR(ring[5], -y, 1e-9);  // -X gives -Y
  EXPECT_EQ(ring[6], 12.5);
  EXPECT_EQ(ring[7], 0.0);

  std::vector<double> eight = {126.0, -127.0, 63.0, 0.0};
  // X is 63, Y is 31.5 and Mx is 63. The input 126 lies on the upper line: 31.5 + 63 * 31.5 / 64,
  // about 62.51.
  ApplyCompressor(BlockView{eight.data(), 0, 4, 4}, kMono8, 0.5 * 126, 0.25 * 126, 0.5 * 126);
  EXPECT_NEAR(eight[0], 0.25 * 126 + (126 - 63) * (63 - 31.5) / (127 - 63), 1e-12);
  EXPECT_NEAR(eight[1], -63.0, 1e-12);  // full scale 127 maps to Mx
  EXPECT_NEAR(eight[2], 31.5, 1e-12);
  EXPECT_EQ(eight[3], 0.0);
}

TEST(ApplyCompressor, SameOutputForEveryBlockSize) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(-32768.0, 32767.0);
  // The length is no multiple of the three block sizes, so a short remainder is covered too: 967
  // samples at a block size of 1024.
  std::vector<double> x(600007);
  for (auto& v : x) v = dist(gen);
  std::vector<double> first;
  for (uint32_t d : {1024u, 16384u, 262144u}) {
    const auto y = test::RunThroughRing(x, d, [](double* r, uint32_t count, uint32_t s, uint32_t dd) {
      ApplyCompressor(BlockView{r, static_cast<uint32_t>(s), count, dd}, kStereo16, 8000.0, 16000.0, 30000.0);
    });
    if (first.empty()) first = y;
    // Exact equality on purpose: where the block borders fall must not change a result even in its
    // last bit.
    EXPECT_EQ(y, first) << d;
  }
  for (size_t t = 0; t < x.size(); t += 1013) {
    const double o = CompressorCurve(std::fabs(x[t]), 32767, 8000.0, 16000.0, 30000.0);
    EXPECT_NEAR(first[t], x[t] > 0 ? o : -o, 1e-9) << t;
  }
}

// The listed inputs step by 327 at 16 bits, from 0 to 32700, and by 1 at 8 bits, from 0 to 126.
// Both columns are divided by full scale.
TEST(WriteDynamicsCurve, LinesForBothDepths) {
  test::TempDir dir;
  test::Utf8Messages utf8;
  testing::internal::CaptureStderr();
  PutOutResponse(DynamicsCurve(dir.path() + "/", 32767, 0.5 * 32766, 0.25 * 32766, 0.75 * 32766));
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "\n\n" + dir.path() + "/dynchara.txt にダイナミックス特性を出力しました\n");
  std::vector<std::string> lines = Lines(dir.Read("dynchara.txt"));
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[0], "0.000000 0.000000");
  char expected[64];
  std::snprintf(expected, sizeof expected, "%f %f", 327.0 / 32767, 327.0 * 0.5 / 32767);
  EXPECT_EQ(lines[1], expected);
  std::snprintf(expected, sizeof expected, "%f %f", 32700.0 / 32767,
                CompressorCurve(32700, 32767, 0.5 * 32766, 0.25 * 32766, 0.75 * 32766) / 32767);
  EXPECT_EQ(lines[100], expected);

  PutOutResponse(DynamicsCurve(dir.path() + "/", 127, 0.5 * 126, 0.5 * 126, 126));
  lines = Lines(dir.Read("dynchara.txt"));
  // The second listing replaces the first one; appended, the file would hold 228 lines.
  ASSERT_EQ(lines.size(), 127u);
  std::snprintf(expected, sizeof expected, "%f %f", 126.0 / 127, CompressorCurve(126, 127, 63, 63, 126) / 127);
  EXPECT_EQ(lines[126], expected);

  testing::internal::CaptureStderr();
  PutOutResponse(DynamicsCurve("/nonexistent-dir/", 127, 63, 63, 126));
  text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "\n\n/nonexistent-dir/dynchara.txt を開けません\n");
}

}  // namespace
}  // namespace sondrix
