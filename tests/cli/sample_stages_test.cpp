// The simple stages, the adaptive filter, the transform filter and the
// resampler end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

std::vector<int16_t> Out(const TempDir& dir) {
  const ParsedWav w = ParseWav(dir.Read("out.wav"));
  EXPECT_TRUE(w.ok) << w.error;
  return Samples16(w.data);
}

TEST(SampleStages, ToneOnGeneratedSilenceStartsAtItsAmplitude) {
  TempDir dir;
  const RunResult r =
      RunSondrix(dir, {"-nosignal", "1", "44100", "2", "16", "-addsin", "1", "1000", "96", "90",
                       "nosignal", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const std::vector<int16_t> y = Out(dir);
  ASSERT_EQ(y.size(), 2u * 44100);
  EXPECT_EQ(y[0], 31547);  // 31547.87 truncated, in both channels
  EXPECT_EQ(y[1], 31547);
  EXPECT_EQ(y[2], static_cast<int16_t>(31547.87 * std::cos(2 * M_PI * 1000 / 44100.0)));
}

TEST(SampleStages, MixOffsetsInversionAndAutomaticOffset) {
  TempDir dir;
  std::vector<int16_t> in;
  for (int i = 0; i < 1000; ++i) {
    in.push_back(static_cast<int16_t>(1000 + i));  // left
    in.push_back(-200);                            // right
  }
  dir.Write("in.wav", BuildWav(WavSpec{}, Pcm16(in)));
  struct Case { const char* options; int16_t first, last; } cases[] = {
      {"-mix 100", 1000, 1999},
      {"-mix 0", -200, -200},
      {"-mix 50", 400, 899},
      // The right channel's offset counts before the mix-down.
      {"-mix 50 -ofs 0 400", 600, 1099},
      {"-mix 50 -phinv", -400, -899},
  };
  for (const auto& c : cases) {
    const RunResult r = RunWith(dir, c.options);
    ASSERT_EQ(r.exit_status, 0) << c.options << "\n" << FromCp932(r.err);
    const std::vector<int16_t> y = Out(dir);
    ASSERT_EQ(y.size(), 1000u) << c.options;  // mono
    EXPECT_EQ(y.front(), c.first) << c.options;
    EXPECT_EQ(y.back(), c.last) << c.options;
  }

  // A constant is gone from the first block on, and the report gives the
  // corrections.
  std::vector<int16_t> constant(2 * 5000);
  for (size_t i = 0; i < constant.size(); ++i) constant[i] = i % 2 ? -30 : 100;
  dir.Write("const.wav", BuildWav(WavSpec{}, Pcm16(constant)));
  const RunResult r = RunWith(dir, "-autoofs", "const.wav");
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_EQ(Out(dir), std::vector<int16_t>(constant.size(), 0));
  EXPECT_TRUE(Contains(r, "\n\nオフセット自動補正値 左: -100.000000 右 30.000000\n")) << FromCp932(r.err);

  // -phinv of -32768 is 32768, which the conversion limits.
  dir.Write("min.wav", BuildWav(WavSpec{.channels = 1}, Pcm16({-32768, 32767, 5})));
  ASSERT_EQ(RunWith(dir, "-phinv", "min.wav").exit_status, 0);
  EXPECT_EQ(Out(dir), (std::vector<int16_t>{32766, -32767, -5}));
}

// A recording with a DC offset, longer than the five minutes the estimate
// learns over: past them the held estimate is still subtracted, so the
// offset does not come back as a step at 5:00.
TEST(SampleStages, AutomaticOffsetIsHeldPastFiveMinutes) {
  TempDir dir;
  const uint32_t rate = 8000;
  std::vector<int16_t> samples(rate * 330);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(1000 + std::lround(500.0 * std::sin(2 * M_PI * 100.0 * i / rate)));
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = rate}, Pcm16(samples)));
  RunResult r = RunWith(dir, "-silent -autoofs");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const std::vector<int16_t> out = Out(dir);
  ASSERT_EQ(out.size(), samples.size());
  auto mean = [&](size_t from_s, size_t to_s) {
    double sum = 0;
    for (size_t i = from_s * rate; i < to_s * rate; ++i) sum += out[i];
    return sum / static_cast<double>((to_s - from_s) * rate);
  };
  EXPECT_NEAR(mean(290, 299), 0.0, 2.0);
  EXPECT_NEAR(mean(301, 330), 0.0, 2.0);
  // No step at the five minutes: the samples just before and after agree.
  EXPECT_NEAR(out[300 * rate + 20], out[300 * rate - 60], 2.0);
}

TEST(SampleStages, ResamplingTakesOnly48000) {
  TempDir dir;
  dir.Write("in44.wav", BuildWav(WavSpec{}, Pcm16(Sine16(1000, 8000, 44100, 4410, 2))));
  RunResult r = RunWith(dir, "-rsmp", "in44.wav");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r, "リサンプリングの入力周波数は 48000 Hz にしてください\n")) << FromCp932(r.err);

  dir.Write("in48.wav", BuildWav(WavSpec{.rate = 48000}, Pcm16(Sine16(1000, 8000, 48000, 48000, 2))));
  std::string first;
  for (const char* buf : {"4", "64", "1024"}) {
    r = RunWith(dir, std::string("-rsmp -buf ") + buf, "in48.wav");
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const ParsedWav w = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.data_size, 4u * 44100) << "-buf " << buf;
    if (first.empty()) {
      first = w.data;
    } else {
      EXPECT_TRUE(w.data == first) << "-buf " << buf;
    }
  }
}

// Tones are laid out at the rate of the samples they join, so they keep
// their frequency through the resampler (not 1000 x 48000 / 44100 Hz).
TEST(SampleStages, ToneKeepsItsFrequencyThroughTheResampler) {
  TempDir dir;
  const RunResult r = RunSondrix(dir, {"-nosignal", "1", "48000", "1", "16", "-addsin", "1", "1000", "90", "0",
                                       "-rsmp", "nosignal", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const std::vector<int16_t> y = Out(dir);
  ASSERT_EQ(y.size(), 44100u);
  // Rising zero crossings after the tone's start, one per period.
  int rising = 0;
  for (size_t i = 201; i < y.size(); ++i) rising += y[i - 1] < 0 && y[i] >= 0;
  EXPECT_NEAR(rising, 1000.0 * (y.size() - 200) / 44100, 2.0);
}

TEST(SampleStages, AdaptiveTrainingCountsDownAndWritesItsResponse) {
  TempDir dir;
  // Two seconds of a steady tone: the predictor learns it.
  const std::vector<int16_t> in = Sine16(1000, 10000, 44100, 88200, 2);
  dir.Write("in.wav", BuildWav(WavSpec{}, Pcm16(in)));
  const RunResult r = RunWith(dir, "-adp -adptrain -adpout -adpln 31 -adplate 100");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "\n適応フィルタ係数の学習中です。しばらくお待ち下さい\n"));
  EXPECT_TRUE(Contains(r, "\rのこり "));
  EXPECT_TRUE(Contains(r, "適応フィルタ特性を出力しました\n"));
  for (const char* f : {"adpimpulse-l.txt", "adpchara-l.txt", "adpimpulse-r.txt", "adpchara-r.txt"}) {
    EXPECT_TRUE(dir.Exists(f)) << f;
  }
  EXPECT_FALSE(dir.Exists("adpimpulse.txt"));
  const std::vector<int16_t> y = Out(dir);
  ASSERT_EQ(y.size(), in.size());
  // Trained first, so the tone is small from the start of the real pass on.
  double tone = 0, left = 0;
  for (size_t i = 2 * 200; i < y.size(); ++i) {
    tone += double(in[i]) * in[i];
    left += double(y[i]) * y[i];
  }
  EXPECT_LT(left, 0.01 * tone);

  // Mono output: one pair without a suffix.
  TempDir mono;
  mono.Write("in.wav", BuildWav(WavSpec{}, Pcm16(in)));
  ASSERT_EQ(RunWith(mono, "-mix 50 -adp -adpout -adpln 31 -adplate 100").exit_status, 0);
  EXPECT_TRUE(mono.Exists("adpimpulse.txt"));
  EXPECT_TRUE(mono.Exists("adpchara.txt"));
  EXPECT_FALSE(mono.Exists("adpimpulse-l.txt"));
}

// The training pass mixes the file too; the real pass mixes it again from
// its start, not from where the training pass left it.
TEST(SampleStages, AdaptiveTrainingMixesTheFileFromItsStartAgain) {
  TempDir dir;
  const std::vector<int16_t> in = Sine16(1000, 10000, 44100, 44100, 1);
  std::vector<int16_t> mix(44100);
  for (size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<int16_t>(static_cast<int>(i % 1000) * 10 - 5000);
  dir.Write("in.wav", BuildWav(WavSpec{.channels = 1}, Pcm16(in)));
  dir.Write("mix.wav", BuildWav(WavSpec{.channels = 1}, Pcm16(mix)));
  for (const char* train : {"", "-adptrain "}) {
    SCOPED_TRACE(train);
    // Level 0 for the input: what comes out before the predictor's first
    // write position (n + delay = 131) is the mixing file itself.
    const RunResult r = RunWith(dir, std::string("-adp ") + train + "-adpln 31 -adplate 100 -mixfile 0 1 mix.wav");
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const std::vector<int16_t> y = Out(dir);
    ASSERT_EQ(y.size(), in.size());
    EXPECT_EQ(std::vector<int16_t>(y.begin(), y.begin() + 131), std::vector<int16_t>(mix.begin(), mix.begin() + 131));
  }
}

TEST(SampleStages, TransformWithNothingShrunkHalvesTheLevel) {
  TempDir dir;
  std::vector<int16_t> in(2 * 20000);
  uint32_t x = 7;
  for (auto& v : in) {
    x = x * 1103515245u + 12345u;
    v = static_cast<int16_t>(static_cast<int32_t>(x >> 16) % 16000);
  }
  dir.Write("in.wav", BuildWav(WavSpec{}, Pcm16(in)));
  ASSERT_EQ(RunWith(dir, "-mdct 1 10 -mdctln 1024").exit_status, 0);
  std::vector<int16_t> y = Out(dir);
  ASSERT_EQ(y.size(), in.size());
  for (size_t i = 2 * 512; i < y.size(); ++i) ASSERT_NEAR(y[i], 0.5 * in[i], 1.0) << i;

  // The FFT and DWT types are accepted and change nothing.
  for (const char* job : {"-fft 0.1 10", "-dwt 10"}) {
    const RunResult r = RunWith(dir, job);
    ASSERT_EQ(r.exit_status, 0) << job << "\n" << FromCp932(r.err);
    EXPECT_EQ(Out(dir), in) << job;
  }
  // Noise reduction changes the upper band.
  ASSERT_EQ(RunWith(dir, "-mdct 0.1 10").exit_status, 0);
  y = Out(dir);
  ASSERT_EQ(y.size(), in.size());
  EXPECT_NE(y, in);
}

TEST(SampleStages, AllTogetherAtEveryBlockSize) {
  // Each look-ahead stage reads what the later ones have not yet changed;
  // the block size must not show anywhere.
  TempDir dir;
  std::vector<int16_t> in = Sine16(700, 9000, 48000, 60001, 2);
  uint32_t x = 3;
  for (auto& v : in) {
    x = x * 1103515245u + 12345u;
    v = static_cast<int16_t>(v + static_cast<int32_t>(x >> 16) % 2000);
  }
  dir.Write("in.wav", BuildWav(WavSpec{.rate = 48000}, Pcm16(in)));
  std::string first;
  for (const char* buf : {"4", "64", "1024"}) {
    const RunResult r = RunWith(
        dir, std::string("-adp -adpln 31 -adplate 100 -mdct 0.2 5 -mdctln 512 -phinv -rsmp "
                         "-addsin 1 300 70 0 -ofs 10 -10 -buf ") + buf);
    ASSERT_EQ(r.exit_status, 0) << buf << "\n" << FromCp932(r.err);
    const ParsedWav w = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(w.ok);
    if (first.empty()) {
      first = w.data;
      EXPECT_EQ(w.rate, 44100u);
    } else {
      EXPECT_TRUE(w.data == first) << "-buf " << buf;
    }
  }
}

}  // namespace
}  // namespace sondrix::test
