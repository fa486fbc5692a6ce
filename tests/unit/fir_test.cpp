/*
 * Checks FIR coefficient design, in-place filtering of ring blocks, the same filtering cut into
 * slices, and the two response text files. Design() makes the coefficients, FirStage() wraps the
 * block filter for the test ring, and RunThroughRing passes a noise stream through it. The output
 * is compared with DirectFir, a plain convolution, within a tolerance because its rounding
 * differs, or with FoldedFir, which adds in the stated order, bit for bit. Runs that differ only
 * in block size or slicing must agree exactly with each other.
 */
#include "filters/fir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/stage_reports.h"
#include "filters/block_view.h"
#include "platform/message.h"
#include "support/block_ring.h"
#include "support/cli_runner.h"
#include "support/messages.h"
#include "support/noise.h"

namespace sondrix {
namespace {

using test::Noise;
using test::CaptureMessages;
using test::Lines;

// The engine's block sizes for 16-bit stereo at -buf 4, 64 and 1024.
const uint32_t kBlockSizes[] = {1024, 16384, 262144};

std::vector<Complex> Design(int type, uint32_t n, double fs, uint32_t db, uint32_t lo, uint32_t hi) {
  std::vector<Complex> c(n + 64);
  DesignError error = DesignError::kNone;
  // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. After a
  // refusal the test therefore goes on with whatever the buffer holds.
  EXPECT_EQ(DesignFir(type, c.data(), n, fs, db, lo, hi, error), 1) << DesignErrorText(error);
  // Drops the 64 spare entries, since DirectFir, FoldedFir and FirStage all take c.size() as the
  // filter length.
  c.resize(n);
  return c;
}

// y[t] = sum c[k] x[t+k], zeros after the end of the stream.
std::vector<double> DirectFir(const std::vector<double>& x, const std::vector<Complex>& c) {
  std::vector<double> y(x.size());
  for (size_t t = 0; t < x.size(); ++t) {
    double s = 0.0;
    // The second condition ends the sum at the last sample, which equals reading zeros there: the
    // final output is just c[0] * x[t].
    for (size_t k = 0; k < c.size() && t + k < x.size(); ++k) s += c[k].re * x[t + k];
    y[t] = s;
  }
  return y;
}

// The stage holds c by reference, so the coefficient vector must outlive every run of the stage;
// offset is copied.
test::RingStage FirStage(const std::vector<Complex>& c, uint32_t offset = 0) {
  return [&c, offset](double* ring, uint32_t count, uint32_t slot, uint32_t d) {
    FirFilterBlock(BlockView{ring, static_cast<uint32_t>(slot), count, d}, c.data(), static_cast<uint32_t>(c.size()), offset);
  };
}

TEST(DesignFir, RefusesWithTheFirstFailingCheck) {
  struct Case { int type; uint32_t n; double fs; uint32_t lo, hi; const char* message; };
  // Several cases break more than one rule, which fixes the order of the checks. The band stop of
  // length 64 is even as well, yet reports its band edges; length 64 at 8000 Hz reports the
  // cutoff; length 2 reports the even length before the shortness. A cutoff of exactly half the
  // rate (22050 of 44100) and equal band edges are refused too.
  const Case cases[] = {
      {kFirBandPass, 63, 44100, 3000, 1000, "低域遮断周波数は高域遮断周波数より低くして下さい\n"},
      {kFirBandStop, 64, 44100, 1000, 1000, "低域遮断周波数は高域遮断周波数より低くして下さい\n"},
      {kFirHighPass, 63, 44100, 0, 22050, "遮断周波数はサンプリングレートの半分より低くして下さい\n"},
      {kFirLowPass, 64, 8000, 0, 4000, "遮断周波数はサンプリングレートの半分より低くして下さい\n"},
      {kFirLowPass, 64, 44100, 0, 8000, "フィルタ長は奇数にして下さい\n"},
      {kFirLowPass, 2, 44100, 0, 8000, "フィルタ長は奇数にして下さい\n"},
      {kFirLowPass, 1025, 44100, 0, 8000, "フィルタ長を短くして下さい\n"},
      {kFirLowPass, 1, 44100, 0, 8000, "フィルタ長を長くして下さい\n"},
  };
  for (const Case& c : cases) {
    std::vector<Complex> coefficients(1100);
    DesignError error = DesignError::kNone;
    EXPECT_EQ(DesignFir(c.type, coefficients.data(), c.n, c.fs, 150, c.lo, c.hi, error), 0);
    EXPECT_EQ(std::string(DesignErrorText(error)), c.message) << c.type << " " << c.n << " " << c.lo << " " << c.hi;
  }
  // The band limits themselves are accepted.
  Design(kFirLowPass, 1023, 44100, 150, 0, 22049);
  // The check sits inside Design(), which expects a return of 1. The two calls cover the longest
  // and shortest accepted lengths, a cutoff 1 Hz below half the rate, and band edges 1 Hz apart.
  Design(kFirBandPass, 3, 44100, 150, 999, 1000);
}

// At 21 dB the window is flat, so the bare sinc values must come out: about 0.2268 in the centre
// and 0.2081 on either side.
TEST(DesignFir, LengthThreeWithoutWindow) {
  const double fh = 5000.0 / 44100.0;
  const std::vector<Complex> c = Design(kFirLowPass, 3, 44100, 21, 0, 5000);
  EXPECT_DOUBLE_EQ(c[0].re, std::sin(2.0 * M_PI * fh) / M_PI);
  EXPECT_DOUBLE_EQ(c[1].re, 2.0 * fh);
  EXPECT_DOUBLE_EQ(c[2].re, std::sin(2.0 * M_PI * fh) / M_PI);
  for (const Complex& v : c) EXPECT_EQ(v.im, 0.0);
}

// Windowed ideal responses computed here from the textbook formulas.
TEST(DesignFir, AllTypesMatchTheWindowedSinc) {
  const double fs = 48000.0;
  const double fl = 2000.0 / fs, fh = 6000.0 / fs;
  // The centre value is given apart because the ideal formulas divide by i. With fh = 0.125 the
  // low pass has 0.25 there and the high pass 0.75. All four formulas share one signature, so the
  // single-cutoff ones leave the lower edge unused.
  struct Case { int type; double centre; double (*ideal)(double, double, double); };
  auto lp = [](double i, double, double h) { return std::sin(2 * M_PI * h * i) / (M_PI * i); };
  auto hp = [](double i, double, double h) { return -std::sin(2 * M_PI * h * i) / (M_PI * i); };
  auto bp = [](double i, double l, double h) { return (std::sin(2 * M_PI * h * i) - std::sin(2 * M_PI * l * i)) / (M_PI * i); };
  auto bs = [](double i, double l, double h) { return -(std::sin(2 * M_PI * h * i) - std::sin(2 * M_PI * l * i)) / (M_PI * i); };
  const Case cases[] = {{kFirLowPass, 2 * fh, lp}, {kFirHighPass, 1 - 2 * fh, hp},
                        {kFirBandPass, 2 * (fh - fl), bp}, {kFirBandStop, 1 - 2 * (fh - fl), bs}};
  for (uint32_t db : {60u, 150u}) {
    // Kaiser's rule for beta: about 5.65 at 60 dB and 15.57 at 150 dB.
    const double beta = db > 50 ? 0.1102 * (db - 8.7) : 0.0;
    // The 20-term series is within 1e-6 of I0 at the 150 dB beta.
    const double tolerance = db == 150 ? 2e-6 : 1e-13;
    for (const Case& k : cases) {
      const uint32_t n = 31;
      const std::vector<Complex> c = Design(k.type, n, fs, db, 2000, 6000);
      EXPECT_DOUBLE_EQ(c[15].re, k.centre);
      for (int i = 1; i <= 15; ++i) {
        // t is the distance from the centre as a fraction of the half length. At i = 15 it is 30 /
        // 30, exactly 1, so the root below gets 0 and not a negative number.
        const double t = 2.0 * i / (n - 1);
        const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1 - t * t)) / std::cyl_bessel_i(0.0, beta);
        const double expected = k.ideal(i, fl, fh) * w;
        // The small absolute term is for ideal values that are zero but for rounding. The low pass
        // at i = 4 takes the sine of pi, where a purely relative tolerance would shrink to almost
        // nothing.
        EXPECT_NEAR(c[15 + i].re, expected, tolerance * std::abs(expected) + 1e-17) << k.type << " " << i;
        // The symmetry must be exact, as the folded sum uses one coefficient for both samples of a
        // pair.
        EXPECT_EQ(c[15 - i].re, c[15 + i].re);
      }
    }
  }
}

// Steady-state amplitude of a unit cosine through the block function, one
// second of whole cycles away from the stream's edges.
double MeasuredGain(const std::vector<Complex>& c, double f, double fs, uint32_t d) {
  return test::MeasuredGain(FirStage(c), f, fs, 3, d);
}

TEST(FirFilterBlock, MeasuredResponseMatchesTheDesign) {
  struct Case { int type; uint32_t lo, hi; };
  const Case cases[] = {{kFirLowPass, 0, 8000}, {kFirHighPass, 0, 3000}, {kFirBandPass, 1000, 4000}, {kFirBandStop, 1000, 4000}};
  for (const Case& k : cases) {
    const std::vector<Complex> c = Design(k.type, 63, 44100, 150, k.lo, k.hi);
    for (double f : {100.0, 1000.0, 2500.0, 4000.0, 8000.0, 12000.0, 20000.0}) {
      // Both sides use the same coefficients, so this compares the block filter with
      // ResponseMagnitude and says nothing about whether the design is right. The two checks after
      // the loop do that.
      const double expected = ResponseMagnitude(c.data(), 63, f, 44100);
      EXPECT_NEAR(MeasuredGain(c, f, 44100, 4096), expected, 1e-9) << k.type << " at " << f;
    }
  }
  // And the design does what it is for.
  const std::vector<Complex> lp = Design(kFirLowPass, 63, 44100, 150, 0, 8000);
  EXPECT_NEAR(ResponseMagnitude(lp.data(), 63, 1000, 44100), 1.0, 1e-3);
  EXPECT_LT(ResponseMagnitude(lp.data(), 63, 15000, 44100), 1e-3);
}

TEST(FirFilterBlock, StreamIsTheLeadingConvolutionForEveryBlockSize) {
  const std::vector<Complex> c = Design(kFirLowPass, 63, 44100, 150, 0, 8000);
  const std::vector<double> x = Noise(600007, 20000.0, 1);  // odd tails on every block size
  const std::vector<double> expected = DirectFir(x, c);
  std::vector<double> first;
  for (uint32_t d : kBlockSizes) {
    const std::vector<double> y = test::RunThroughRing(x, d, FirStage(c));
    ASSERT_EQ(y.size(), x.size());
    // The first block size supplies the reference for the others. Exact equality means that a
    // block boundary may not change even the order in which a sum is rounded.
    if (first.empty()) first = y;
    EXPECT_EQ(y, first) << "block size " << d;
    // The step of 997 is odd, so the sampled outputs fall on shifting positions within the
    // power-of-two blocks.
    for (size_t t = 0; t < x.size(); t += 997) ASSERT_NEAR(y[t], expected[t], 1e-7) << t;
    // The last outputs read the zeros after the end.
    ASSERT_NEAR(y.back(), c[0].re * x.back(), 1e-9);
  }
  // The first output depends on samples 0 to 62 alone: the filter looks ahead and has no start-up
  // history.
  double s = 0;
  for (int k = 62; k >= 0; --k) s += c[k].re * x[k];
  EXPECT_NEAR(first[0], s, 1e-8);
}

// The sum of each output as the folded form states it: pairs (x[t+k] +
// x[t+n-1-k]) c[k] for k = 0..M-1 in that order, then c[M] x[t+M]; zeros after
// the end of the stream.
std::vector<double> FoldedFir(const std::vector<double>& x, const std::vector<Complex>& c) {
  // For n = 63, m is 31: pairs k = 0 to 30, then the single sample x[t+31]. For n = 3 it is (x[t]
  // + x[t+2]) c[0] + x[t+1] c[1].
  const size_t n = c.size(), m = (n - 1) / 2;
  auto at = [&](size_t i) { return i < x.size() ? x[i] : 0.0; };
  std::vector<double> y(x.size());
  for (size_t t = 0; t < x.size(); ++t) {
    double s = 0.0;
    // Adding the pair before multiplying, and the order of k, are part of the expected result;
    // another order could differ in the last bits and fail the exact comparison.
    for (size_t k = 0; k < m; ++k) s += (at(t + k) + at(t + n - 1 - k)) * c[k].re;
    s += at(t + m) * c[m].re;
    y[t] = s;
  }
  return y;
}

TEST(FirFilterBlock, EveryOutputIsTheFoldedSumBitForBit) {
  // Lengths from the shortest to the longest, block sizes and short fills
  // (each at least the look-ahead) that leave odd counts of every size.
  struct Case {
    uint32_t n, d;
    std::vector<uint32_t> fills;
  };
  // The shortest fills equal n - 1: 2 for length 3, 14 for 15, 254 for 255 and 1022 for 1023. The
  // last output of a block needs that many samples after it, so a shorter following block could
  // not supply them.
  const Case cases[] = {{3, 1024, {1024, 5, 1024, 2, 1023, 3, 2}},
                        {15, 16, {16, 14, 16, 15, 16, 14}},
                        {63, 1024, {1024, 300, 1024, 100, 1000}},
                        {127, 4096, {}},
                        {255, 2048, {2048, 1031, 2048, 254}},
                        {1023, 2048, {2048, 1500, 2048, 1022}}};
  for (const Case& k : cases) {
    const std::vector<Complex> c = Design(kFirBandPass, k.n, 44100, 120, 700, 5000);
    const std::vector<double> x = Noise(20011, 20000.0, k.n);
    const std::vector<double> expected = FoldedFir(x, c);
    const std::vector<double> y = test::RunThroughRing(x, k.d, FirStage(c), k.fills);
    ASSERT_EQ(y.size(), x.size());
    for (size_t t = 0; t < x.size(); ++t) {
      ASSERT_EQ(y[t], expected[t]) << "n " << k.n << " d " << k.d << " output " << t;
    }
  }
}

TEST(FirFilterBlock, PartialBlockIsFollowedWithoutItsZeroFill) {
  const std::vector<Complex> c = Design(kFirBandPass, 101, 44100, 80, 500, 3000);
  const std::vector<double> x = Noise(10000, 20000.0, 2);
  // DirectFir knows nothing of blocks, so outputs near the end of a short fill agree only if their
  // look-ahead goes on with the next block's first samples.
  const std::vector<double> expected = DirectFir(x, c);
  // Short fills in the middle of the stream, as a switch point makes them
  // (each at least as long as the look-ahead of the block before it).
  const std::vector<double> y = test::RunThroughRing(x, 1024, FirStage(c), {1024, 300, 1024, 100, 1000, 1024, 517});
  ASSERT_EQ(y.size(), x.size());
  for (size_t t = 0; t < x.size(); ++t) ASSERT_NEAR(y[t], expected[t], 1e-7) << t;
}

TEST(FirFilterBlock, LaterStageAtAnOffsetSeesTheEarlierStage) {
  // Stage A runs ahead by the length of B, so that B reads only A's output.
  const std::vector<Complex> a = Design(kFirHighPass, 127, 44100, 150, 0, 300);
  const std::vector<Complex> b = Design(kFirLowPass, 63, 44100, 150, 0, 8000);
  const std::vector<double> x = Noise(100000, 20000.0, 3);
  std::vector<double> w = DirectFir(x, a);
  for (size_t t = 0; t < 63; ++t) w[t] = x[t];  // never reached by A
  const std::vector<double> expected = DirectFir(w, b);
  std::vector<double> first;
  for (uint32_t d : {1024u, 16384u, 131072u}) {
    auto chain = [&](double* ring, uint32_t count, uint32_t slot, uint32_t dd) {
      // A must run before B on each block. At offset 63 it covers positions 63 to count + 62,
      // while B's last output reads up to count + 61, so B finds A's output already in place
      // beyond the block's end.
      FirFilterBlock(BlockView{ring, static_cast<uint32_t>(slot), count, dd}, a.data(), 127, 63);
      FirFilterBlock(BlockView{ring, static_cast<uint32_t>(slot), count, dd}, b.data(), 63, 0);
    };
    const std::vector<double> y = test::RunThroughRing(x, d, chain);
    if (first.empty()) first = y;
    EXPECT_EQ(y, first) << d;
    for (size_t t = 0; t < x.size(); t += 101) ASSERT_NEAR(y[t], expected[t], 1e-7) << t;
  }
}

TEST(FirSlices, SlicedEqualsUnslicedBitForBit) {
  // Slices run last first, so each has its tail overwritten by the next
  // before it reads it; partial fills, ring wrap (offset), odd lengths and
  // slices shorter than the look-ahead.
  struct Case {
    uint32_t n, d, offset, slices;
    std::vector<uint32_t> fills;
  };
  // The last case gives slices shorter than the look-ahead: 2048 samples in 9 slices are about 227
  // each, against 254 samples needed.
  const Case cases[] = {{63, 16384, 0, 7, {16384, 9000, 16384, 3001}},
                        {3, 4096, 0, 4, {4096, 1025, 4096, 2}},
                        {1023, 8192, 0, 3, {8192, 5000, 8192, 1022}},
                        {127, 8192, 63, 5, {8192, 4097, 8192, 130}},
                        {255, 2048, 0, 9, {}}};
  for (const Case& k : cases) {
    const std::vector<Complex> c = Design(kFirLowPass, k.n, 96000, 150, 0, 8000);
    const std::vector<double> x = Noise(60013, 20000.0, k.n + 7);
    const std::vector<double> expected = test::RunThroughRing(x, k.d, FirStage(c, k.offset), k.fills);
    uint32_t most = 0;
    auto sliced = [&](double* ring, uint32_t count, uint32_t slot, uint32_t d) {
      // Built for the whole block before any slice is filtered. Filtering is in place and slice i
      // reads n - 1 samples past its end, which in this order are already overwritten, so the
      // unfiltered samples must be kept beforehand.
      const FirSlices slices(BlockView{ring, slot, count, d}, c.data(), k.n, k.offset, k.slices);
      most = std::max(most, slices.Count());
      // Counts down from Count() - 1 to 0; the test comes before the decrement, as an unsigned i
      // is never below zero.
      for (uint32_t i = slices.Count(); i-- > 0;) slices.Filter(i);
    };
    const std::vector<double> y = test::RunThroughRing(x, k.d, sliced, k.fills);
    // Count() need not equal the number asked for, so this makes sure that at least one block was
    // really divided; otherwise the comparison would prove nothing about slices.
    EXPECT_GT(most, 1u) << "n " << k.n;
    ASSERT_EQ(y.size(), expected.size());
    for (size_t t = 0; t < y.size(); ++t) {
      ASSERT_EQ(y[t], expected[t]) << "n " << k.n << " slices " << k.slices << " output " << t;
    }
  }
}

TEST(WriteFirResponse, WritesBothFilesInTheCommonLayout) {
  test::TempDir dir;
  const std::vector<Complex> c = Design(kFirLowPass, 63, 8000, 150, 0, 1000);
  const WavFormat format = MakeWavFormat(1, 8000, 16);
  CaptureMessages capture;
  PutOutResponse(FirResponse(ResponsePrefix(dir.path() + "/"), c.data(), 63, format));
  const std::string messages = capture.Text();
  // The double slash is expected: the test passes a path already ending in one, and the response
  // code adds another.
  const std::string impulse = dir.path() + "//firimpulse.txt";
  const std::string chara = dir.path() + "//firchara.txt";
  EXPECT_EQ(messages, "\n\n" + impulse + " にインパルス応答値を出力しました\n" + chara +
                          " にフィルタ特性を出力しました\nFIR フィルタ特性を出力しました\n");

  const std::vector<std::string> lines = Lines(dir.Read("firimpulse.txt"));
  ASSERT_EQ(lines.size(), 63u);
  char expected[64];
  // Entry 31 is the centre of 63, where the window is 1, so the value is the bare 2 * 1000 / 8000,
  // printed as 0.250000.
  std::snprintf(expected, sizeof expected, "  31 %f", 2.0 * 1000 / 8000);
  EXPECT_EQ(lines[31], expected);
  EXPECT_EQ(lines[0].substr(0, 5), "   0 ");

  const std::vector<std::string> chara_lines = Lines(dir.Read("firchara.txt"));
  ASSERT_EQ(chara_lines.size(), 80u);  // 0 .. 3950 Hz
  int f = 0;
  double db = 0;
  ASSERT_EQ(std::sscanf(chara_lines[20].c_str(), "%5d %lf", &f, &db), 2);
  EXPECT_EQ(f, 1000);
  EXPECT_EQ(chara_lines[20].substr(0, 6), " 1000 ");
  EXPECT_NEAR(db, 20 * std::log10(ResponseMagnitude(c.data(), 63, 1000, 8000)), 1e-6);
  ASSERT_EQ(std::sscanf(chara_lines[79].c_str(), "%5d %lf", &f, &db), 2);
  EXPECT_EQ(f, 3950);
  EXPECT_LT(db, -100.0);
}

// Each file fails on its own: the second is still tried after the first, and the closing message
// appears all the same.
TEST(WriteFirResponse, UncreatableFilesCostOnlyTheirMessages) {
  const std::vector<Complex> c = Design(kFirLowPass, 3, 8000, 150, 0, 1000);
  CaptureMessages capture;
  PutOutResponse(FirResponse(ResponsePrefix("/nonexistent-dir/"), c.data(), 3, MakeWavFormat(1, 8000, 16)));
  EXPECT_EQ(capture.Text(),
            "\n\n/nonexistent-dir//firimpulse.txt を開けません\n\n/nonexistent-dir//firchara.txt を開けません\n"
            "FIR フィルタ特性を出力しました\n");
}

}  // namespace
}  // namespace sondrix
