#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/reference_loudness.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// The number after label in text; NaN when the label is absent.
double After(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::atof(text.c_str() + at + label.size());
}

TEST(LoudnessCli, InfoBlockAgreesWithLibebur128OnSoxFiles) {
  if (!HaveProgram("sox")) GTEST_SKIP() << "sox not installed";
  if (!ReferenceAvailable()) GTEST_SKIP() << "libebur128 not found";
  TempDir dir;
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
    EXPECT_NEAR(After(err, "統合ラウドネス -> "), ref.integrated, 0.05) << err;
    EXPECT_NEAR(After(err, "ラウドネスレンジ -> "), ref.range, 0.05) << err;
    EXPECT_FALSE(std::isnan(After(err, "最大モーメンタリラウドネス -> "))) << err;
    EXPECT_FALSE(std::isnan(After(err, "最大ショートタームラウドネス -> "))) << err;
    if (f.stereo) {
      EXPECT_NEAR(After(err, "トゥルーピーク 左 -> "), 20 * std::log10(ref.true_peak[0]), 0.1) << err;
      EXPECT_NEAR(After(err, "トゥルーピーク 右 -> "), 20 * std::log10(ref.true_peak[1]), 0.1) << err;
    } else {
      EXPECT_NEAR(After(err, "トゥルーピーク -> "), 20 * std::log10(ref.true_peak[0]), 0.1) << err;
    }
  }
}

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

}  // namespace
}  // namespace sondrix::test
