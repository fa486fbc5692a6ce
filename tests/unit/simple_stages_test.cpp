#include "filters/simple_stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/stage_reports.h"
#include "filters/block_view.h"
#include "platform/message.h"
#include "support/messages.h"

namespace sondrix {
namespace {

// A channel buffer of two slots of d frames, every element set to fill.
std::vector<double> Ring(uint32_t d, double fill) { return std::vector<double>(2 * d, fill); }
// count samples from at: slot 0 of a ring that starts there.
BlockView Block(double* at, uint32_t count) { return BlockView{at, 0, count, count}; }
// count frames of slot `slot` in the first `channels` of two rings.
std::vector<BlockView> Blocks(double* const rings[2], int channels, uint32_t slot, uint32_t count,
                              uint32_t d) {
  std::vector<BlockView> blocks;
  for (int c = 0; c < channels; ++c) blocks.push_back(BlockView{rings[c], slot, count, d});
  return blocks;
}

TEST(SimpleStages, OffsetAndInversionTouchOnlyTheCountedFramesOfTheirSlot) {
  const uint32_t d = 8;
  std::vector<double> buf = Ring(d, 5.0);
  buf[8] = -32768.0;
  buf[9] = 32767.0;
  InvertPhase(BlockView{buf.data(), 1, 3, d});
  EXPECT_EQ(buf[8], 32768.0);
  EXPECT_EQ(buf[9], -32767.0);
  EXPECT_EQ(buf[10], -5.0);
  EXPECT_EQ(buf[11], 5.0);  // beyond count
  EXPECT_EQ(buf[7], 5.0);   // other slot

  std::vector<double> ofs = Ring(d, 1.5);
  AddOffset(BlockView{ofs.data(), 0, 2, d}, -100);
  EXPECT_EQ(ofs[0], -98.5);
  EXPECT_EQ(ofs[1], -98.5);
  EXPECT_EQ(ofs[2], 1.5);
  EXPECT_EQ(ofs[8], 1.5);
}

TEST(SimpleStages, MixLevelWeighsLeftAgainstRight) {
  struct Case { int32_t c; double want; } cases[] = {
      {100, 1000.0}, {0, -200.0}, {50, 400.0}, {75, 700.0}};
  const uint32_t d = 4;
  for (const auto& tc : cases) {
    std::vector<double> left = Ring(d, 0.0), right = Ring(d, 0.0);
    for (uint32_t i = 0; i < d; ++i) {
      left[d + i] = 1000.0;
      right[d + i] = -200.0;
    }
    MixLeftRight(BlockView{left.data(), 1, 3, d}, BlockView{right.data(), 1, 3, d}, tc.c);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(left[d + i], tc.want, 1e-9) << "c=" << tc.c;
    EXPECT_EQ(left[d + 3], 1000.0) << "frame beyond count";
    EXPECT_EQ(right[d], -200.0) << "right channel unchanged";
  }
}

TEST(SimpleStages, FullScaleToneStartsAtItsAmplitudeInEveryChannel) {
  ToneCounters tones;
  const int32_t f[] = {1000}, db[] = {96}, ph[] = {90};
  AddSines(tones, Block(nullptr, 0), 44100, 0, 0, f, db, ph);
  std::vector<double> l(4, 0.0), r(4, 0.0);
  AddSines(tones, Block(l.data(), 4), 44100, 0, 1, f, db, ph);
  AddSines(tones, Block(r.data(), 4), 44100, 1, 1, f, db, ph);
  const double a = std::pow(10.0, 4.8) * 0.5;
  EXPECT_NEAR(l[0], 31547.87, 0.005);
  EXPECT_NEAR(r[0], 31547.87, 0.005);
  EXPECT_NEAR(l[1], a * std::cos(2 * M_PI * 1000.0 / 44100.0), 1e-6);
  EXPECT_NEAR(l[3], a * std::cos(3 * 2 * M_PI * 1000.0 / 44100.0), 1e-6);
  EXPECT_EQ(l, r);
}

TEST(SimpleStages, ToneCountersContinueAcrossBlocksAndResetWithZeroTones) {
  ToneCounters tones;
  const int32_t f[] = {440, 3000}, db[] = {1, 60}, ph[] = {0, 45};
  AddSines(tones, Block(nullptr, 0), 48000, 0, 0, f, db, ph);
  std::vector<double> whole(10, 1.0);
  AddSines(tones, Block(whole.data(), 10), 48000, 0, 2, f, db, ph);

  AddSines(tones, Block(nullptr, 0), 48000, 0, 0, f, db, ph);
  std::vector<double> parts(10, 1.0);
  AddSines(tones, Block(parts.data(), 3), 48000, 0, 2, f, db, ph);
  // Another channel's blocks in between do not move channel 0's counter.
  std::vector<double> other(7, 0.0);
  AddSines(tones, Block(other.data(), 7), 48000, 1, 2, f, db, ph);
  AddSines(tones, Block(parts.data() + 3, 7), 48000, 0, 2, f, db, ph);
  EXPECT_EQ(whole, parts);

  const double a1 = std::pow(10.0, 0.05) * 0.5;  // 1 dB: 0.561
  EXPECT_NEAR(a1, 0.561, 0.0005);
  const double want5 = 1.0 + a1 * std::sin(5 * 2 * M_PI * 440 / 48000.0) +
                       1000.0 * 0.5 * std::sin(5 * 2 * M_PI * 3000 / 48000.0 + M_PI / 4);
  EXPECT_NEAR(whole[5], want5, 1e-6);
}

TEST(SimpleStages, AutoOffsetRemovesTheRunningMean) {
  const uint32_t d = 4;
  const WavFormat fmt = MakeWavFormat(2, 44100, 16);
  std::vector<double> l = Ring(d, 0.0), r = Ring(d, 0.0);
  double* bufs[2] = {l.data(), r.data()};
  AutoOffsetState st;
  const double* est = st.estimates;

  // A constant 100 (left) and -7 (right) is gone from the first block on.
  for (int block = 0; block < 3; ++block) {
    const int k = block % 2;
    for (uint32_t i = 0; i < d; ++i) {
      l[k * d + i] = 100.0;
      r[k * d + i] = -7.0;
    }
    AutoOffset(Blocks(bufs, 2, k, d, d), 0, fmt, st);
    for (uint32_t i = 0; i < d; ++i) {
      EXPECT_NEAR(l[k * d + i], 0.0, 1e-9) << "block " << block;
      EXPECT_NEAR(r[k * d + i], 0.0, 1e-9) << "block " << block;
    }
  }
  EXPECT_NEAR(est[0], 100.0, 1e-9);
  EXPECT_NEAR(est[1], -7.0, 1e-9);

  // The estimate is the mean of everything seen: 12 samples of 100, then 4
  // samples of 20 -> (1200 + 80) / 16 = 80.
  for (uint32_t i = 0; i < d; ++i) l[i] = 20.0;
  AutoOffset(Blocks(bufs, 1, 0, d, d), 0, fmt, st);
  EXPECT_NEAR(est[0], 80.0, 1e-9);
  EXPECT_NEAR(l[0], -60.0, 1e-9);
  EXPECT_NEAR(est[1], -7.0, 1e-12) << "only the channels handed over are estimated";
}

// Frames met again after a switch get the correction of the block they came
// from and do not count in the mean a second time.
TEST(SimpleStages, AutoOffsetOfFramesMetAgain) {
  const uint32_t d = 4;
  const WavFormat fmt = MakeWavFormat(1, 1, 16);  // 1 Hz: five minutes are 300 samples
  std::vector<double> l = Ring(d, 0.0), r = Ring(d, 0.0);
  double* bufs[2] = {l.data(), r.data()};
  AutoOffsetState st;
  const double* est = st.estimates;
  for (uint32_t i = 0; i < d; ++i) l[i] = 10.0 * (i + 1);  // mean 25
  AutoOffset(Blocks(bufs, 1, 0, d, d), 0, fmt, st);
  l[d] = 40.0;
  l[d + 1] = 30.0;
  AutoOffset(Blocks(bufs, 1, 1, 2, d), 2, fmt, st);
  EXPECT_EQ(l[d], 15.0);
  EXPECT_EQ(l[d + 1], 5.0);
  EXPECT_EQ(est[0], 25.0);
  // Four seen, not six: a block of 4 x 5 gives (100 + 20) / 8 = 15.
  for (uint32_t i = 0; i < d; ++i) l[i] = 5.0;
  AutoOffset(Blocks(bufs, 1, 0, d, d), 0, fmt, st);
  EXPECT_NEAR(est[0], 15.0, 1e-12);
  // Past five minutes a block gets the held estimate, and so do its frames
  // met again; the estimate no longer moves.
  for (uint32_t i = 0; i < 74; ++i) AutoOffset(Blocks(bufs, 1, 0, d, d), 0, fmt, st);
  const double held = est[0];
  l[0] = 7.0;
  AutoOffset(Blocks(bufs, 1, 0, 1, d), 0, fmt, st);
  EXPECT_EQ(l[0], 7.0 - held);
  l[d] = 7.0;
  AutoOffset(Blocks(bufs, 1, 1, 1, d), 1, fmt, st);
  EXPECT_EQ(l[d], 7.0 - held);
  EXPECT_EQ(est[0], held);
}

// Frames met again and fresh frames in one block: the first get the last
// correction, the rest move the mean as a block of their own would.
TEST(SimpleStages, AutoOffsetOfABlockThatBeginsWithFramesMetAgain) {
  const uint32_t d = 4;
  std::vector<double> l = Ring(d, 0.0);
  double* const rings[2] = {l.data(), nullptr};
  AutoOffsetState st;
  for (uint32_t i = 0; i < d; ++i) l[i] = 10.0 * (i + 1);  // mean 25
  AutoOffset(Blocks(rings, 1, 0, d, d), 0, MakeWavFormat(1, 44100, 16), st);
  l[d] = 40.0;
  l[d + 1] = 30.0;
  l[d + 2] = l[d + 3] = 5.0;
  AutoOffset(Blocks(rings, 1, 1, d, d), 2, MakeWavFormat(1, 44100, 16), st);
  // Six seen: (4 x 25 + 2 x 5) / 6.
  const double mean = (4 * 25.0 + 2 * 5.0) / 6;
  EXPECT_NEAR(st.estimates[0], mean, 1e-12);
  EXPECT_EQ(l[d], 15.0);
  EXPECT_EQ(l[d + 1], 5.0);
  EXPECT_NEAR(l[d + 2], 5.0 - mean, 1e-12);
  EXPECT_NEAR(l[d + 3], 5.0 - mean, 1e-12);
}

TEST(SimpleStages, AutoOffsetIsHeldAfterFiveMinutes) {
  // At 1 Hz five minutes are 300 samples.
  const uint32_t d = 512;
  const WavFormat fmt = MakeWavFormat(1, 1, 16);
  std::vector<double> l = Ring(d, 0.0), r = Ring(d, 0.0);
  double* bufs[2] = {l.data(), r.data()};
  AutoOffsetState st;
  const double* est = st.estimates;
  for (uint32_t i = 0; i < 299; ++i) l[i] = 10.0;
  AutoOffset(Blocks(bufs, 1, 0, 299, d), 0, fmt, st);
  EXPECT_NEAR(l[0], 0.0, 1e-12);
  // 299 seen: still below the limit, this block is corrected (the mean of
  // 299 x 10 and one 310 is 11).
  l[d] = 310.0;
  AutoOffset(Blocks(bufs, 1, 1, 1, d), 0, fmt, st);
  EXPECT_NEAR(est[0], 11.0, 1e-9);
  EXPECT_NEAR(l[d], 299.0, 1e-9);
  // 300 seen: from now on the estimate is held and still subtracted (no
  // step where the correction would stop).
  for (uint32_t i = 0; i < 4; ++i) l[i] = 500.0;
  AutoOffset(Blocks(bufs, 1, 0, 4, d), 0, fmt, st);
  EXPECT_NEAR(l[0], 489.0, 1e-9);
  EXPECT_NEAR(est[0], 11.0, 1e-9);
}

TEST(SimpleStages, AutoOffsetReportPrintsTheNegatedEstimates) {
  const double est[2] = {100.0, -2.5};
  std::string err;
  {
    test::CaptureMessages capture;
    ReportAutoOffset(est);
    err = capture.Text();
  }
  EXPECT_EQ(err, "\n\nオフセット自動補正値 左: -100.000000 右 2.500000\n");
}

}  // namespace
}  // namespace sondrix
