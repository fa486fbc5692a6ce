// Quiet mode (-q): a clean run says nothing, a warning or an error still
// stands there alone, and -info's figures are kept.
#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

std::string Tone() { return BuildWav({}, Pcm16(Sine16(440.0, 12000.0, 44100, 22050, 2))); }

TEST(QuietMode, CleanRunsPrintNothing) {
  TempDir dir;
  dir.Write("in.wav", Tone());
  for (const char* options : {"-q", "-q -lpf 8000", "-q -normal_db -3", "-q -split 1", "-silent -q -fin 0.1"}) {
    SCOPED_TRACE(options);
    RunResult r = RunWith(dir, options);
    EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_EQ(r.err, "") << FromCp932(r.err);
  }
  RunResult piped = RunSondrix(dir, {"-q", "-vol", "0.5", "-", "-"}, {.stdin_data = Tone()});
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.err, "") << FromCp932(piped.err);
  EXPECT_TRUE(ParseWav(piped.out).ok);
}

TEST(QuietMode, WarningsAndErrorsStillShow) {
  TempDir dir;
  dir.Write("in.wav", Tone());
  // A misread number: the run goes on with its warning line only.
  RunResult warned = RunWith(dir, "-q -vol 0.5x");
  EXPECT_EQ(warned.exit_status, 0);
  EXPECT_EQ(FromCp932(warned.err), "[警告] -vol の値 \"0.5x\" を 0.5 として扱います\n");
  // A failure: its message, nothing of the report around it.
  RunResult failed = RunWith(dir, "-q -lpf 100 -iir_lpf 100");
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(FromCp932(failed.err), "FIR フィルタと IIR フィルタは同時に使用できません\n");
  // A setting that cannot act here is a warning too.
  RunResult unused = RunSondrix(dir, {"-q", "-normal", "0.5", "-lpf", "8000", "in.wav", "stdout"});
  EXPECT_EQ(unused.exit_status, 0);
  EXPECT_EQ(FromCp932(unused.err), "出力がファイルではないため、ノーマライズを行いません\n");
}

TEST(QuietMode, InfoKeepsItsFigures) {
  TempDir dir;
  dir.Write("in.wav", Tone());
  RunResult loud = RunSondrix(dir, {"-info", "in.wav"});
  RunResult quiet = RunSondrix(dir, {"-q", "-info", "in.wav"});
  EXPECT_EQ(quiet.exit_status, 0);
  const std::string report = FromCp932(quiet.err);
  EXPECT_NE(report.find("入力ファイル -> in.wav\n"), std::string::npos) << report;
  EXPECT_NE(report.find("RMS: "), std::string::npos) << report;
  EXPECT_EQ(report.find("WAV 音声ファイル処理プログラム"), std::string::npos) << report;  // no banner
  EXPECT_EQ(report.find("終了しました"), std::string::npos) << report;
  EXPECT_NE(FromCp932(loud.err).find(report), std::string::npos) << report;  // the same lines
}

}  // namespace
}  // namespace sondrix::test
