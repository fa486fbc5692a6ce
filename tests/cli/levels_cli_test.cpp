#include <gtest/gtest.h>

#include <cstdlib>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// The number that follows the first occurrence of label and then after
// (e.g. after "RMS lev dB" and blanks), or a far-off value when it is absent.
double Figure(const std::string& text, const std::string& label, const std::string& after = "") {
  size_t at = text.find(label);
  if (at == std::string::npos) return 1e9;
  at += label.size();
  if (!after.empty()) {
    at = text.find(after, at);
    if (at == std::string::npos) return 1e9;
    at += after.size();
  }
  return std::atof(text.c_str() + at);
}

TEST(InfoCli, LevelsAgreeWithSox) {
  if (!HaveProgram("sox")) GTEST_SKIP() << "sox not installed";
  TempDir dir;
  RunResult gen = RunProgram(dir, {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "in.wav",
                                   "synth", "2", "sine", "300", "sine", "1234", "vol", "0.3"});
  ASSERT_EQ(gen.exit_status, 0) << gen.err;
  RunResult info = RunSondrix(dir, {"-info", "in.wav"});
  ASSERT_EQ(info.exit_status, 0);
  std::string err = FromCp932(info.err);
  RunResult stats = RunProgram(dir, {"sox", "in.wav", "-n", "stats"});
  double sox_peak = Figure(stats.err, "Pk lev dB");
  double sox_rms = Figure(stats.err, "RMS lev dB");
  EXPECT_NEAR(Figure(err, "ピーク値: ", "% ,"), sox_peak, 0.01) << err;
  EXPECT_NEAR(Figure(err, "RMS: "), sox_rms, 0.01) << err;
}

TEST(CopyCli, PlainCopyAndTextDump) {
  TempDir dir;
  std::string data = Pcm16({-12, 34, 5, -6});
  dir.Write("in.wav", BuildWav({}, data));
  RunResult r = RunSondrix(dir, {"-silent", "in.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_NE(r.err.find(Cp932("フィルタ処理: 無\n")), std::string::npos);
  EXPECT_EQ(ParseWav(dir.Read("out.wav")).data, data);
  r = RunSondrix(dir, {"-text", "in.wav", "out.txt"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_EQ(dir.Read("out.txt"), "  -12    34\r\n    5    -6\r\n");
}

TEST(CopyCli, FadesOnTheCopyPath) {
  TempDir dir;
  std::vector<int16_t> s(44100, 8000);
  dir.Write("in.wav", BuildWav({.channels = 1}, Pcm16(s)));
  RunResult r = RunSondrix(dir, {"-silent", "-fin", "0.5", "in.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_NE(r.err.find(Cp932("フェードイン 0 秒、フェードアウト 0 秒\n")), std::string::npos);
  std::vector<int16_t> out = Samples16(ParseWav(dir.Read("out.wav")).data);
  ASSERT_EQ(out.size(), s.size());
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[11025], 4000);  // half way through the 22050-frame fade
  EXPECT_EQ(out[22050], 8000);
}

}  // namespace
}  // namespace sondrix::test
