/*
 * Compares the IIR filters with independent arithmetic at three levels: the designed coefficients,
 * the filtered stream and the printed or written reports. Design produces a coefficient set, Gain
 * evaluates its transfer function at one frequency, and Recursion runs the plain difference
 * equation as a reference for the block filter. The block filter keeps its history in an IirState,
 * so a stream has to go through one state in order, and an unrelated run needs a new one.
 */
#include "filters/iir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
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

using Cd = std::complex<double>;

// Feedback a and feedforward b, indexed by delay. Gain and Recursion take the leading denominator
// term as 1, so they do not read a[0], and they stop at order, so index 2 is ignored for a
// first-order filter.
struct Coefficients {
  double a[3] = {0, 0, 0};
  double b[3] = {0, 0, 0};
  int order = 2;
};

// Low-pass and high-pass take their cutoff in hi, and de-emphasis ignores both edges. De-emphasis
// must also lower order to 1, since callers pass c.order on to the filter.
Coefficients Design(int type, uint32_t lo, uint32_t hi, double fs) {
  Coefficients c;
  if (type == kIirDeemphasis) {
    c.order = 1;
    DesignDeemphasis(c.a, c.b, fs);
  } else {
    DesignIir(c.a, c.b, lo, hi, fs, type);
  }
  return c;
}

// H(z) = sum b_m z^-m / (1 - sum a_m z^-m).
double Gain(const Coefficients& c, double f, double fs) {
  // z^-1 on the unit circle; zm below steps through its powers. At 0 Hz it is 1, so the gain is
  // just the sum of b over 1 minus the sum of a, as checked by hand for the low-pass.
  const Cd z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
  Cd num = 0.0, den = 1.0, zm = 1.0;
  for (int m = 0; m <= c.order; ++m) {
    num += c.b[m] * zm;
    if (m > 0) den -= c.a[m] * zm;
    zm *= z1;
  }
  return std::abs(num / den);
}

TEST(DesignIir, GainsAtTheEdgesOfTheBand) {
  const Coefficients lp = Design(kIirLowPass, 0, 8000, 44100);
  EXPECT_NEAR((lp.b[0] + lp.b[1] + lp.b[2]) / (1 - lp.a[1] - lp.a[2]), 1.0, 1e-14);
  EXPECT_NEAR(Gain(lp, 8000, 44100), std::sqrt(0.5), 1e-12);  // pre-warped -3 dB point
  EXPECT_NEAR(Gain(lp, 22050, 44100), 0.0, 1e-12);

  const Coefficients hp = Design(kIirHighPass, 0, 1000, 48000);
  EXPECT_NEAR(hp.b[0] + hp.b[1] + hp.b[2], 0.0, 1e-15);
  EXPECT_NEAR(Gain(hp, 24000, 48000), 1.0, 1e-12);
  EXPECT_NEAR(Gain(hp, 1000, 48000), std::sqrt(0.5), 1e-12);
  // Exact equality holds because both types share the same feedback terms for the same cutoff;
  // only b tells them apart.
  EXPECT_EQ(hp.a[1], Design(kIirLowPass, 0, 1000, 48000).a[1]);

  const Coefficients de = Design(kIirDeemphasis, 0, 0, 44100);
  const double t = std::tan(10000.0 / 44100.0);
  EXPECT_DOUBLE_EQ(de.b[0], (0.3 + t) / (1 + t));
  EXPECT_NEAR(de.b[0] + de.b[1], 1 - de.a[1], 1e-15);  // unity at 0 Hz
  EXPECT_NEAR(Gain(de, 20000, 44100), 0.3, 0.05);      // towards the zero/pole ratio
}

// With edges at 1000 and 2000 Hz, v is about 0.0714 and w about 0.1434, so the expected peak is (1
// + 0.0721 + 0.0102) / 2 = 0.541, or -5.33 dB. A design scaled to unity would peak at 0 dB and
// fail here.
TEST(DesignIir, BandPassPeakIsNotNormalised) {
  const Coefficients bp = Design(kIirBandPass, 1000, 2000, 44100);
  const double v = std::tan(M_PI * 1000 / 44100), w = std::tan(M_PI * 2000 / 44100);
  EXPECT_DOUBLE_EQ(bp.b[0], (w - v) / 2);
  EXPECT_EQ(bp.b[1], 0.0);
  EXPECT_DOUBLE_EQ(bp.b[2], -(w - v) / 2);
  double peak = 0.0;
  for (double f = 500; f < 4000; f += 0.5) peak = std::max(peak, Gain(bp, f, 44100));
  const double expected = (1 + (w - v) + v * w) / 2;
  EXPECT_NEAR(peak, expected, 1e-6);
  EXPECT_NEAR(20 * std::log10(peak), -5.3, 0.05);
}

TEST(IirFilterBlock, EachStateKeepsItsOwnChannelHistories) {
  const Coefficients lp = Design(kIirLowPass, 0, 8000, 44100);
  IirState used, fresh;
  double block[4] = {1000, 2000, 3000, 4000};
  // The last argument picks the channel history, here 1, and the samples are filtered in place, so
  // block holds the output compared below.
  IirFilterBlock(used, BlockView{block, 0, 4, 2}, lp.a, lp.b, 2, 1);
  EXPECT_NE(used.channel[1].Y[0], 0.0);
  EXPECT_EQ(used.channel[0].Y[0], 0.0) << "the other channel's history is untouched";
  // The same samples through a fresh state give the same output: nothing
  // carries over from another run.
  double again[4] = {1000, 2000, 3000, 4000};
  IirState second;
  IirFilterBlock(second, BlockView{again, 0, 4, 2}, lp.a, lp.b, 2, 1);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(again[j], block[j]);
  EXPECT_EQ(fresh.channel[1].Y[0], 0.0);
}

// y[t] = b0 x[t] + sum b_m x[t-m] + sum a_m y[t-m] from a zero state.
std::vector<double> Recursion(const std::vector<double>& x, const Coefficients& c) {
  std::vector<double> y(x.size());
  for (size_t t = 0; t < x.size(); ++t) {
    double s = c.b[0] * x[t];
    // Delays reaching before the first sample are skipped, which equals a zero history: at t = 1
    // only m = 1 contributes.
    for (int m = 1; m <= c.order; ++m)
      if (t >= size_t(m)) s += c.b[m] * x[t - m] + c.a[m] * y[t - m];
    y[t] = s;
  }
  return y;
}

TEST(IirFilterBlock, StreamIsTheRecursionForEveryBlockSizeAndChannel) {
  // The length is no multiple of any block size, so each run ends in a partial block: 600007 = 585
  // * 1024 + 967.
  const std::vector<double> left = Noise(600007, 20000.0, 4), right = Noise(600007, 20000.0, 5);
  for (int type : {kIirLowPass, kIirHighPass, kIirBandPass, kIirDeemphasis}) {
    const Coefficients c = Design(type, 300, 5000, 44100);
    const std::vector<double> expectedLeft = Recursion(left, c), expectedRight = Recursion(right, c);
    std::vector<double> firstLeft;
    for (uint32_t d : {1024u, 16384u, 262144u}) {
      // One state lives through all blocks of a run, as the history has to cross block borders;
      // each block size starts from zero again.
      IirState state;
      // Both channels through the same blocks, as the loop does.
      std::vector<double> rightRing(2 * d, 0.0), rightOut;
      size_t rightPos = 0;
      auto stage = [&](double* ring, uint32_t count, uint32_t slot, uint32_t dd) {
        IirFilterBlock(state, BlockView{ring, static_cast<uint32_t>(slot), count, dd}, c.a, c.b, c.order, 0);
        // The right channel is loaded into the same slot, filtered, then copied out before a later
        // block reuses that slot. rightPos moves on only after the load has used it.
        for (uint32_t j = 0; j < count; ++j) rightRing[slot * dd + j] = right[rightPos + j];
        IirFilterBlock(state, BlockView{rightRing.data(), static_cast<uint32_t>(slot), count, dd}, c.a, c.b, c.order, 1);
        rightOut.insert(rightOut.end(), rightRing.begin() + slot * dd, rightRing.begin() + slot * dd + count);
        rightPos += count;
      };
      const std::vector<double> y = test::RunThroughRing(left, d, stage);
      if (firstLeft.empty()) firstLeft = y;
      // Block size must not change a single bit of the output, while the plain recursion below may
      // differ by rounding and gets a tolerance.
      EXPECT_EQ(y, firstLeft) << type << " " << d;
      for (size_t t = 0; t < left.size(); t += 1009) {
        ASSERT_NEAR(y[t], expectedLeft[t], 1e-7) << type << " " << t;
        ASSERT_NEAR(rightOut[t], expectedRight[t], 1e-7) << type << " " << t;
      }
    }
  }
}

TEST(IirFilterBlock, MeasuredResponseMatchesTheDesign) {
  const double fs = 44100;
  for (int type : {kIirLowPass, kIirHighPass, kIirBandPass, kIirDeemphasis}) {
    const Coefficients c = Design(type, 1000, 4000, fs);
    for (double f : {50.0, 1000.0, 2000.0, 4000.0, 10000.0, 20000.0}) {
      // A new state for each frequency keeps the ringing of the previous tone out of the
      // measurement.
      IirState state;
      const auto stage = [&](double* r, uint32_t n, uint32_t s, uint32_t d) {
        IirFilterBlock(state, BlockView{r, static_cast<uint32_t>(s), n, d}, c.a, c.b, c.order, 0);
      };
      const double measured = test::MeasuredGain(stage, f, fs, 2, 4096);
      EXPECT_NEAR(measured, Gain(c, f, fs), 1e-6) << type << " at " << f;
    }
  }
}

TEST(PrintIirCoefficients, OrderDecidesTheCount) {
  Coefficients de = Design(kIirDeemphasis, 0, 0, 44100);
  CaptureMessages capture;
  PrintIirCoefficients(de.a, de.b, 1);
  char expected[256];
  std::snprintf(expected, sizeof expected, "IIR フィルタ係数\na[1] = %f \nb[0] = %f b[1] = %f \n", de.a[1], de.b[0], de.b[1]);
  EXPECT_EQ(capture.Text(), expected);
}

TEST(WriteIirResponse, ImpulseAndCharacteristicFiles) {
  test::TempDir dir;
  const Coefficients de = Design(kIirDeemphasis, 0, 0, 44100);
  CaptureMessages capture;
  PutOutResponse(IirResponse(ResponsePrefix(dir.path() + "/"), de.a, de.b, 1, 44100));
  // The prefix adds its own slash after the one passed in, hence the double slash in the reported
  // paths.
  const std::string impulse = dir.path() + "//iirimpulse.txt", chara = dir.path() + "//iirchara.txt";
  EXPECT_EQ(capture.Text(), "\n\n" + impulse + " にインパルス応答値を出力しました\n" + chara + " にフィルタ特性を出力しました\n");

  const std::vector<std::string> lines = Lines(dir.Read("iirimpulse.txt"));
  ASSERT_EQ(lines.size(), 128u);
  char expected[64];
  std::snprintf(expected, sizeof expected, "   0  %f", de.b[0]);
  EXPECT_EQ(lines[0], expected);
  // h[1] = b1 + a1 b0, then h[t] = a1 h[t-1].
  std::snprintf(expected, sizeof expected, "   1  %f", de.b[1] + de.a[1] * de.b[0]);
  EXPECT_EQ(lines[1], expected);

  const std::vector<std::string> chara_lines = Lines(dir.Read("iirchara.txt"));
  ASSERT_EQ(chara_lines.size(), 441u);  // 0 .. 22000 Hz
  int f = 0;
  // Starts away from the expected 0 dB, so the check below cannot pass on an unwritten value.
  double db = 1;
  ASSERT_EQ(std::sscanf(chara_lines[0].c_str(), "%5d  %lf", &f, &db), 2);
  EXPECT_EQ(chara_lines[0].substr(0, 7), "    0  ");
  EXPECT_NEAR(db, 0.0, 1e-5);
  // Rows are 50 Hz apart, 22000 / 50 + 1 = 441 in all, so row 200 is 10000 Hz.
  ASSERT_EQ(std::sscanf(chara_lines[200].c_str(), "%5d  %lf", &f, &db), 2);
  EXPECT_EQ(f, 10000);
  EXPECT_NEAR(db, 20 * std::log10(Gain(de, 10000, 44100)), 1e-3);
}

// Failing to open the impulse file does not stop the attempt at the second one: each gives its own
// message.
TEST(WriteIirResponse, UncreatableFiles) {
  const Coefficients lp = Design(kIirLowPass, 0, 1000, 8000);
  CaptureMessages capture;
  PutOutResponse(IirResponse(ResponsePrefix("/nonexistent-dir/"), lp.a, lp.b, 2, 8000));
  EXPECT_EQ(capture.Text(),
            "\n\n/nonexistent-dir//iirimpulse.txt を開けません\n\n/nonexistent-dir//iirchara.txt を開けません\n");
}

}  // namespace
}  // namespace sondrix
