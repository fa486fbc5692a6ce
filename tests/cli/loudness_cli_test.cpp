/*
 * Runs the program on generated WAV files and checks the loudness figures and the normalisation it
 * reports on standard error. The report is converted from CP932 first, because the labels searched
 * for are literals in this source. Numbers are read from behind a label and set against a
 * libebur128 measurement, or whole report lines are looked for. The rounds of a test share one
 * temporary directory, so in.wav and out.wav are replaced each time and must be read before the
 * next run. Tests that need sox or libebur128 skip themselves where it is missing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/reference_loudness.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// The number after label in text; NaN when the label is absent.
double After(const std::string& text, const std::string& label) {
  // The first occurrence counts, and atof stops at the unit behind the number; "-inf" parses as
  // minus infinity. NaN fails every EXPECT_NEAR, so a missing label cannot pass as a match.
  const size_t at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::atof(text.c_str() + at + label.size());
}

TEST(LoudnessCli, InfoBlockAgreesWithLibebur128OnSoxFiles) {
  if (!HaveProgram("sox")) GTEST_SKIP() << "sox not installed";
  if (!ReferenceAvailable()) GTEST_SKIP() << "libebur128 not found";
  TempDir dir;
  // Each make list is what follows "sox -n": the format, the output name, then the effects. The
  // stereo flag selects the true peak labels, since a mono file gets one line without a side.
  const struct {
    std::vector<std::string> make;
    bool stereo;
  } files[] = {
      {{"-r", "44100", "-c", "2", "-b", "16", "in.wav", "synth", "12", "pinknoise", "vol", "0.3",
        "tremolo", "0.3", "90"},
       true},
      {{"-r", "22050", "-c", "1", "-b", "8", "in.wav", "synth", "8", "pluck", "C3", "pluck", "E4",
        "fade", "0", "8", "3"},
       false},
      {{"-r", "96000", "-c", "2", "-b", "24", "in.wav", "synth", "6", "brownnoise", "vol", "0.2"}, true},
      {{"-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32", "in.wav", "synth", "5", "sine",
        "3000", "vol", "0.9"},
       true},
  };
  for (const auto& f : files) {
    std::vector<std::string> gen = {"sox", "-n"};
    gen.insert(gen.end(), f.make.begin(), f.make.end());
    ASSERT_EQ(RunProgram(dir, gen).exit_status, 0);
    RunResult info = RunSondrix(dir, {"-info", "in.wav"});
    ASSERT_EQ(info.exit_status, 0);
    const std::string err = FromCp932(info.err);
    const ReferenceLoudness ref = ReferenceMeasureWav(dir.Read("in.wav"));
    // The block follows the level lines.
    EXPECT_NE(err.find(" dB\n\nラウドネス\n統合ラウドネス -> "), std::string::npos) << err;
    // The report prints two decimals, so rounding uses up at most 0.005 of the 0.05 allowed.
    EXPECT_NEAR(After(err, "統合ラウドネス -> "), ref.integrated, 0.05) << err;
    EXPECT_NEAR(After(err, "ラウドネスレンジ -> "), ref.range, 0.05) << err;
    // For the two maxima only the presence of the line is checked, not the value.
    EXPECT_FALSE(std::isnan(After(err, "最大モーメンタリラウドネス -> "))) << err;
    EXPECT_FALSE(std::isnan(After(err, "最大ショートタームラウドネス -> "))) << err;
    if (f.stereo) {
      // The reference gives true peaks as linear amplitudes, the report as decibels: 0.5 becomes
      // -6.02.
      EXPECT_NEAR(After(err, "トゥルーピーク 左 -> "), 20 * std::log10(ref.true_peak[0]), 0.1) << err;
      EXPECT_NEAR(After(err, "トゥルーピーク 右 -> "), 20 * std::log10(ref.true_peak[1]), 0.1) << err;
    } else {
      EXPECT_NEAR(After(err, "トゥルーピーク -> "), 20 * std::log10(ref.true_peak[0]), 0.1) << err;
    }
  }
}

// One second of zeros is long enough to hold 400 ms blocks, so it is the level and not the length
// that leaves nothing to measure.
TEST(LoudnessCli, InfoOnSilenceSaysTheLoudnessCannotBeMeasured) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(std::vector<int16_t>(8000, 0))));
  RunResult info = RunSondrix(dir, {"-info", "in.wav"});
  ASSERT_EQ(info.exit_status, 0);
  const std::string err = FromCp932(info.err);
  EXPECT_NE(err.find("統合ラウドネス -> -inf LUFS\nラウドネスレンジ -> 0.00 LU\n"
                     "最大モーメンタリラウドネス -> -inf LUFS\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("トゥルーピーク -> -inf dBTP\n"
                     "400 ms のブロックが絶対ゲート (-70 LUFS) を超えないため、統合ラウドネスは測れません\n"),
            std::string::npos)
      << err;
}

// Quiet noise with short loud bursts three times a second: raised to -16
// LUFS its peaks go far over -1 dBTP, so the limiter must hold them.
std::vector<int16_t> Spiky(uint32_t rate, double seconds, int channels) {
  // The fixed seed gives the same samples on every run of one build, so a failure can be repeated.
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 1.0);
  // The division is integral: bursts start every 16000 frames at 48000 Hz and every 7350 at 22050
  // Hz. A rate below 3 would make the step zero and the modulo below undefined.
  const size_t frames = static_cast<size_t>(seconds * rate), every = rate / 3;
  std::vector<int16_t> out;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      double v = 0.01 * noise(rng);
      // Each burst is half a sine over 40 frames: zero at its first frame, full height at frame
      // 20. Even bursts go to -0.5 and odd ones to +0.5, so both polarities reach the limiter. All
      // channels share the burst but draw their own noise.
      if (i % every < 40) v += ((i / every) % 2 ? 0.5 : -0.5) * std::sin(3.14159265 * (i % every) / 40.0);
      out.push_back(static_cast<int16_t>(std::lrint(v * 32767)));
    }
  }
  return out;
}

// The gain the report names ("... x 10.742992"), the last one given.
double ReportedGain(const std::string& err) {
  // Searching from the end finds the last gain. Without one the result is 0, which makes every
  // expected sample 0 and so fails any output that is not near silence.
  const size_t at = err.rfind(" x ");
  return at == std::string::npos ? 0.0 : std::atof(err.c_str() + at + 3);
}

// Every output sample is the input times the gain (truncated), or, where the
// limiter acted, nearer zero than that; and most samples are left alone.
void ExpectOneGainOrLimited(const std::vector<int16_t>& in, const std::vector<int16_t>& out, double gain) {
  // The loop indexes both vectors by one counter, so the sizes must agree first. A failed ASSERT
  // here leaves only this helper; the calling test goes on.
  ASSERT_EQ(in.size(), out.size());
  size_t plain = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const double want = in[i] * gain;
    // The printed gain has six decimals.
    const double slack = 1.0 + std::fabs(in[i]) * 1e-6;
    // With input 1000 and gain 1.5 the expected value is 1500 and the slack 1.001, so 1499 to 1501
    // count as plain gain.
    if (std::fabs(out[i] - std::trunc(want)) <= slack) {
      ++plain;
    } else {
      // What is left must be limited: no larger in magnitude than the plain gain would give, and
      // of the same sign or zero. A boosted or inverted sample stops the check at its index.
      ASSERT_LE(std::fabs(out[i]), std::fabs(want) + slack) << i;
      ASSERT_TRUE(out[i] == 0 || (out[i] > 0) == (want > 0)) << i;
    }
  }
  // The floor is a quarter of all samples, each channel's value counted separately, so an output
  // pulled down nearly throughout fails.
  EXPECT_GT(plain, in.size() / 4);
}

// The tone peaks at 3000 of 32768, about -21 dB, and needs only some 5 dB to reach -16 LUFS, so it
// stays far below the ceiling. The spiky inputs must meet the same target with the limiter at
// work.
TEST(LoudnessCli, NormalisedOutputMeetsTargetAndCeilingByLibebur128) {
  if (!ReferenceAvailable()) GTEST_SKIP() << "libebur128 not found";
  TempDir dir;
  const struct {
    const char* name;
    std::vector<int16_t> samples;
    int channels;
    uint32_t rate;
    bool limited;
  } inputs[] = {
      {"tone", Sine16(997, 3000, 44100, 44100 * 6, 2), 2, 44100, false},
      {"spiky", Spiky(48000, 12, 2), 2, 48000, true},
      {"spiky mono", Spiky(22050, 8, 1), 1, 22050, true},
  };
  for (const auto& input : inputs) {
    dir.Write("in.wav", BuildWav({.channels = static_cast<uint16_t>(input.channels), .rate = input.rate},
                                 Pcm16(input.samples)));
    RunResult r = RunWith(dir, "-silent -normal_lufs -16 -truepeak -1");
    const std::string err = FromCp932(r.err);
    ASSERT_EQ(r.exit_status, 0) << err;
    const std::string wav = dir.Read("out.wav");
    const ReferenceLoudness ref = ReferenceMeasureWav(wav);
    EXPECT_NEAR(ref.integrated, -16.0, 0.1) << input.name << "\n" << err;
    // The ceiling has no tolerance and holds for each channel by itself.
    for (double p : ref.true_peak) EXPECT_LE(20 * std::log10(p), -1.0) << input.name << "\n" << err;
    EXPECT_EQ(err.find("届きませんでした"), std::string::npos) << input.name << "\n" << err;
    // The particle at the end of the search text matters: the settings line also names the limiter
    // but continues differently, so only the line counting its activations matches.
    EXPECT_EQ(err.find("リミッタを") != std::string::npos, input.limited) << input.name << "\n" << err;
    // The report's result is what the reference measures.
    EXPECT_NEAR(After(err, "ラウドネスノーマライズ結果: 統合ラウドネス "), ref.integrated, 0.05) << err;
    ExpectOneGainOrLimited(input.samples, Samples16(ParseWav(wav).data), ReportedGain(err));
  }
}

TEST(LoudnessCli, EachPieceOfASplitIsNormalisedOnItsOwn) {
  if (!ReferenceAvailable()) GTEST_SKIP() << "libebur128 not found";
  TempDir dir;
  // 4 s quiet then 4 s louder: pieces of 4 s, each brought to -20 LUFS.
  std::vector<int16_t> s = Sine16(440, 1000, 16000, 16000 * 4, 1);
  // Eight times the first level, about 18 dB more. One gain for the whole file would keep the
  // pieces that far apart, so both can meet -20 LUFS only with a gain each.
  const std::vector<int16_t> loud = Sine16(440, 8000, 16000, 16000 * 4, 1);
  s.insert(s.end(), loud.begin(), loud.end());
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 16000}, Pcm16(s)));
  RunResult r = RunWith(dir, "-silent -iir_hpf 30 -split 4 -normal_lufs -20");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  for (const char* piece : {"out-000.wav", "out-001.wav"}) {
    EXPECT_NEAR(ReferenceMeasureWav(dir.Read(piece)).integrated, -20.0, 0.1) << piece;
  }
}

TEST(LoudnessCli, ReportLines) {
  TempDir dir;
  const struct {
    const char* options;
    std::vector<int16_t> samples;
    std::vector<const char*> lines;
  } cases[] = {
      // Silence cannot be measured: gain 1, and the output is the input.
      {"-silent -normal_lufs -16",
       std::vector<int16_t>(16000, 0),
       {"ラウドネスノーマライズ実行 レベル -16.000 LUFS\n",
        "リミッタ使用: 最大トゥルーピーク -1.000 dBTP, フレーム長 100 ms (800 points)\n",
        "400 ms のブロックが絶対ゲート (-70 LUFS) を超えないため、ラウドネスを測れません。ゲイン 1 で書き出します\n",
        "ゲイン修正値 x 1.000000\n", "ラウドネスノーマライズ結果: 統合ラウドネス -inf LUFS, トゥルーピーク -inf dBTP\n"}},
      {"-silent -truepeak -2 -normal_rms -20", Sine16(100, 1000, 8000, 8000, 1),
       {"ラウドネスノーマライズを行わないため、-truepeak を使いません\n"}},
      // An impulse train raised to -20 dB RMS: the limiter holds its peaks
      // at 32391, so the RMS ends at 32391 sqrt(8 / 32000), -36.12 dB, and
      // the report says the target was missed and why.
      {"-silent -normal_rms -20",
       [] {
         std::vector<int16_t> v(8000 * 4, 0);
         // Eight impulses, at 0, 4000 and so on to 28000, are the eight activations in the report.
         // Reaching -20 dB RMS would take a gain near 10.4 and put the peaks around 207000, far
         // beyond 16 bits.
         for (size_t i = 0; i < v.size(); i += 4000) v[i] = 20000;
         return v;
       }(),
       {"[報告] リミッタを 8 回起動しました。\n",
        "[報告] 目標 -20.00 dB に届きませんでした (結果 -36.12 dB): リミッタがピークを -0.10 dB に抑えたため\n"}},
  };
  for (const auto& c : cases) {
    dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(c.samples)));
    // Each line is also a warning that -q keeps.
    for (const char* quiet : {"", "-q "}) {
      RunResult r = RunWith(dir, std::string(quiet) + c.options);
      const std::string err = FromCp932(r.err);
      ASSERT_EQ(r.exit_status, 0) << err;
      for (const char* line : c.lines) {
        const std::string text = line;
        // These three phrases mark the lines that are warnings; a new warning with other wording
        // would need its phrase added here to be checked under -q.
        const bool warning = text.find("届きませんでした") != std::string::npos ||
                             text.find("使いません") != std::string::npos ||
                             text.find("測れません") != std::string::npos;
        // Under -q the other lines are passed over, not checked to be absent.
        if (*quiet && !warning) continue;
        EXPECT_NE(err.find(line), std::string::npos) << quiet << c.options << "\n" << err;
      }
    }
  }
  // The silent input went through unchanged.
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(std::vector<int16_t>(16000, 0))));
  // A fresh run is needed because out.wav still holds the impulse train, the last case of the
  // loop.
  ASSERT_EQ(RunWith(dir, "-silent -normal_lufs -16").exit_status, 0);
  EXPECT_EQ(ParseWav(dir.Read("out.wav")).data, Pcm16(std::vector<int16_t>(16000, 0)));
}

// The run must still succeed and apply its other options: normalisation is dropped with a message,
// and the line that announces it must not appear.
TEST(LoudnessCli, StreamsAreNotNormalised) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(Sine16(300, 2000, 8000, 8000, 1))));
  RunResult r = RunSondrix(dir, {"-silent", "-lpf", "3000", "-normal_lufs", "-16", "in.wav", "stdout"});
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_NE(FromCp932(r.err).find("出力がファイルではないため、ノーマライズを行いません\n"), std::string::npos)
      << FromCp932(r.err);
  EXPECT_EQ(FromCp932(r.err).find("ラウドネスノーマライズ実行"), std::string::npos);
}

}  // namespace
}  // namespace sondrix::test
