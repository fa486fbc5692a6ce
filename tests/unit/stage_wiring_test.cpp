// The simple stages, the adaptive filter, the transform filter and the
// resampler as the filter engine runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/filter_engine.h"
#include "platform/message.h"
#include "settings/run_settings.h"
#include "support/capture.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/engine_settings.h"
#include "support/messages.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

using test::BuildWav;
using test::ConfigureEngineRun;
using test::ParseWav;
using test::Pcm16;
using test::Samples16;
using test::TempDir;

// With UTF-8 messages, so the expected texts can be written as they are.
int RunEngine(std::string* err = nullptr) {
  // This must be a named local: it then lasts until RunFilterEngine has returned, where a
  // temporary would be gone before the run began.
  const test::Utf8Messages utf8;
  return test::RunFilterEngine(err);
}

std::vector<int16_t> OutputSamples(const TempDir& dir) {
  const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
  // The ASSERT macros of gtest need a void function, so a bad file is only recorded as a failure
  // here and the caller goes on with whatever was parsed.
  EXPECT_TRUE(w.ok) << w.error;
  return Samples16(w.data);
}

TEST(StageWiring, OffsetOfTheRightChannelIsAppliedBeforeTheMixDown) {
  TempDir dir;
  std::vector<int16_t> in;
  for (int i = 0; i < 1000; ++i) {
    in.push_back(100);   // left
    in.push_back(-40);   // right
  }
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  // The last argument is the input size in bytes: 1000 stereo frames of 4 bytes.
  ConfigureEngineRun(dir, MakeWavFormat(2, 44100, 16), MakeWavFormat(1, 44100, 16), 4000);
  RunSettings& s = g_Settings;
  s.bOffset = true;
  s.nOffsetLeft = 0;
  // The order shows in the result: mixing first would give (100 - 40) / 2 = 30 before any offset
  // was added.
  s.nOffsetRight = 240;
  s.bMix = true;
  s.nMixLevel = 50;
  ASSERT_EQ(RunEngine(), 1);
  // (100 + (-40 + 240)) / 2 = 150 in every frame.
  EXPECT_EQ(OutputSamples(dir), std::vector<int16_t>(1000, 150));
}

TEST(StageWiring, GeneratedToneIsTheSameAtEveryBlockSize) {
  TempDir dir;
  std::vector<int16_t> first;
  // The 400000 bytes need 98 blocks of 4 KB but fit into a single one of 1024 KB, so a tone whose
  // phase slipped at a block boundary would differ between the runs.
  for (int32_t kb : {4, 64, 1024}) {
    ConfigureEngineRun(dir, MakeWavFormat(2, 44100, 16), MakeWavFormat(2, 44100, 16), 4 * 100000);
    RunSettings& s = g_Settings;
    s.bNoSignal = true;
    s.szInName = "nosignal";
    s.nBufferSize = kb * 1024;
    s.nSines = 2;
    s.nSineFreq[0] = 1000;
    s.nSineDb[0] = 90;
    // At sample 0 a tone with phase 90 is at its peak and one with phase 0 is at zero, so the
    // first frame shows the amplitude of this tone alone.
    s.nSinePhase[0] = 90;
    s.nSineFreq[1] = 50;
    s.nSineDb[1] = 60;
    s.nSinePhase[1] = 0;
    s.bPhaseInvert = true;
    ASSERT_EQ(RunEngine(), 1) << kb;
    const std::vector<int16_t> out = OutputSamples(dir);
    ASSERT_EQ(out.size(), 200000u);
    // 90 dB: amplitude 10^4.5 / 2 = 15811.39, inverted and truncated.
    EXPECT_EQ(out[0], -15811);
    EXPECT_EQ(out[1], -15811);
    if (first.empty()) {
      first = out;
    } else {
      EXPECT_EQ(out, first) << "-buf " << kb;
    }
  }
}

TEST(StageWiring, ResamplesOneSecondTo44100) {
  TempDir dir;
  const std::vector<int16_t> in = test::Sine16(1000, 10000, 48000, 48000, 2);
  dir.Write("in.wav", BuildWav({.rate = 48000}, Pcm16(in)));
  ConfigureEngineRun(dir, MakeWavFormat(2, 48000, 16), MakeWavFormat(2, 44100, 16), 4 * 48000);
  g_Settings.bResample = true;
  ASSERT_EQ(RunEngine(), 1);
  const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, 44100u);
  // 48000 input frames * 147 / 160 = 44100 output frames, at 4 bytes each.
  EXPECT_EQ(w.data_size, 4u * 44100);
  const std::vector<int16_t> out = Samples16(w.data);
  // Output n lies at input time 160 n / 147 - 0.395: a 1 kHz sine again.
  for (size_t n = 200; n < 43900; n += 997) {
    // For n = 200 this gives (160 * 123 + 12262) / 147 = 217.29 input samples. The loop step of
    // 997 shares no factor with 147, so each checked frame falls at a different fraction between
    // two input samples.
    const double t = (160.0 * (n - 77.0) + 12262.0) / 147.0;
    EXPECT_NEAR(out[2 * n], 10000.0 * std::sin(2 * M_PI * 1000.0 * t / 48000.0), 1.5) << n;
    EXPECT_EQ(out[2 * n + 1], out[2 * n]);
  }
}

TEST(StageWiring, ResamplingRefusesAnyInputRateBut48000) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, Pcm16(std::vector<int16_t>(200, 0))));
  ConfigureEngineRun(dir, MakeWavFormat(2, 44100, 16), MakeWavFormat(2, 44100, 16), 400);
  g_Settings.bResample = true;
  std::string err;
  EXPECT_EQ(RunEngine(&err), 0);
  EXPECT_NE(err.find("リサンプリングの入力周波数は 48000 Hz にしてください\n"), std::string::npos)
      << err;
  // Either no output file or an empty one is accepted after the refusal.
  EXPECT_FALSE(dir.Exists("out.wav") && !dir.Read("out.wav").empty());
}

TEST(StageWiring, TrainingPassLeavesTheHeadCutToTheRealPass) {
  // A quarter second of silence, then noise; the head cut drops the silence.
  TempDir dir;
  std::vector<int16_t> in(11025, 0);
  uint32_t x = 1;
  for (int i = 0; i < 11025; ++i) {
    x = x * 1103515245u + 12345u;
    // The shifted value is at most 65535, so the remainder is not negative and the noise lies in
    // 2000..9999. Every sample is thus above the sound level of 1000 set below and cannot pass for
    // silence.
    in.push_back(static_cast<int16_t>(static_cast<int32_t>(x >> 16) % 8000 + 2000));
  }
  dir.Write("in.wav", BuildWav({.channels = 1}, Pcm16(in)));
  for (bool train : {false, true}) {
    ConfigureEngineRun(dir, MakeWavFormat(1, 44100, 16), MakeWavFormat(1, 44100, 16), 2 * 22050);
    RunSettings& s = g_Settings;
    s.nBufferSize = 16 * 1024;
    s.nSilenceMode = 4;
    s.dSoundLevel = 1000.0;
    s.bAdp = true;
    s.bAdpTrain = train;
    s.nAdpLength = 31;
    s.nAdpLate = 10;
    s.bShowProgress = true;
    std::string err;
    ASSERT_EQ(RunEngine(&err), 1);
    // Comparing with train checks both directions: the message has to appear with training and has
    // to be absent without it.
    EXPECT_EQ(err.find("適応フィルタ係数の学習中です。しばらくお待ち下さい\n") != std::string::npos,
              train);
    EXPECT_EQ(err.find("のこり") != std::string::npos, train);
    // Only the 11025 noise samples may remain. A count of 22050 would mean that the real pass had
    // kept the silence.
    EXPECT_EQ(OutputSamples(dir).size(), 11025u) << (train ? "with" : "without") << " training";
  }
}

std::vector<int16_t> Noise16(size_t samples, uint32_t seed) {
  std::vector<int16_t> v(samples);
  for (auto& x : v) {
    seed = seed * 1103515245u + 12345u;
    // Values lie in 0..19999, which fits int16_t without wrapping. The seed parameter itself
    // carries the generator state from sample to sample.
    x = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) % 20000);
  }
  return v;
}

TEST(StageWiring, TransformWithNothingShrunkHalvesAfterTheFirstHalfFrame) {
  TempDir dir;
  const size_t frames = 30000;
  const std::vector<int16_t> in = Noise16(2 * frames, 3);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  std::vector<int16_t> first;
  for (int32_t kb : {4, 64, 1024}) {
    ConfigureEngineRun(dir, MakeWavFormat(2, 44100, 16), MakeWavFormat(2, 44100, 16), 4 * frames);
    RunSettings& s = g_Settings;
    s.nBufferSize = kb * 1024;
    s.bTf = true;
    s.nTfType = 2;
    s.nTfLength = 512;
    s.dTfLevel = 1.0;
    s.dTfThreshold = 10.0;
    ASSERT_EQ(RunEngine(), 1) << kb;
    const std::vector<int16_t> out = OutputSamples(dir);
    ASSERT_EQ(out.size(), in.size());
    // The limit counts samples, not frames: half of the transform length 512 is 256 stereo frames,
    // or 512 samples, and these come out at full level.
    for (size_t i = 0; i < 2 * 256; ++i) ASSERT_NEAR(out[i], in[i], 1.0) << i;
    // From here on an input of 10000 comes out near 5000. The tolerance of 1 also covers odd
    // inputs, whose half is not a whole number.
    for (size_t i = 2 * 256; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.5 * in[i], 1.0) << i;
    if (first.empty()) {
      first = out;
    } else {
      // The runs must agree exactly with each other, although each may differ from the ideal value
      // by 1.
      EXPECT_EQ(out, first) << "-buf " << kb;
    }
  }
  // The other types pass the samples through.
  for (int32_t type : {0, 1}) {
    ConfigureEngineRun(dir, MakeWavFormat(2, 44100, 16), MakeWavFormat(2, 44100, 16), 4 * frames);
    g_Settings.bTf = true;
    g_Settings.nTfType = type;
    g_Settings.dTfThreshold = 10.0;
    ASSERT_EQ(RunEngine(), 1) << type;
    // No tolerance here: with these types the output has to equal the input sample for sample.
    EXPECT_EQ(OutputSamples(dir), in) << "type " << type;
  }
}

}  // namespace
}  // namespace sondrix
