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

// A data chunk that promises more bytes than the file holds: the fade-out
// ends on the last frame really copied, not past it at the planned size.
TEST(CopyCli, FadeOutEndsAtTheEndOfAShortInput) {
  TempDir dir;
  std::vector<int16_t> s(22050, 10000);
  dir.Write("in.wav", BuildWav({.channels = 1, .data_size = 88200}, Pcm16(s)));
  RunResult r = RunSondrix(dir, {"-silent", "-fout", "0.2", "in.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  std::vector<int16_t> out = Samples16(ParseWav(dir.Read("out.wav")).data);
  ASSERT_EQ(out.size(), s.size());
  const size_t fade = 8820;  // 0.2 s: gain (G - p) / G over the last 8820 frames
  EXPECT_EQ(out[out.size() - fade - 1], 10000);
  EXPECT_EQ(out[out.size() - fade], 10000);
  EXPECT_EQ(out[out.size() - fade / 2], 5000);
  EXPECT_EQ(out.back(), 1);  // 10000 x 2 / 17640, truncated
}

// A piped standard input can be read only once: measuring it would leave
// nothing to dump, so the text run goes on without normalising.
TEST(CopyCli, TextDumpFromAPipeIsNotNormalised) {
  RunOptions in;
  in.stdin_data = BuildWav({}, Pcm16({-12, 34, 5, -6}));
  TempDir dir;
  RunResult r = RunSondrix(dir, {"-text", "-normal", "1.0", "stdin", "out.txt"}, in);
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "標準入力はシーク出来ないため、ノーマライズを行いません\n")) << FromCp932(r.err);
  EXPECT_EQ(dir.Read("out.txt"), "  -12    34\r\n    5    -6\r\n");
}

// The levels of a piped input are those of the same file, although a pipe
// can be read only once (400000 bytes: two chunks of the default buffer).
TEST(InfoCli, PipedInputGivesTheLevelsOfTheFile) {
  TempDir dir;
  std::vector<int16_t> s;
  for (int i = 0; i < 200000; ++i) s.push_back(static_cast<int16_t>((i % 7 - 3) * 3000 + (i % 2) * 17));
  const std::string wav = BuildWav({}, Pcm16(s));
  dir.Write("in.wav", wav);
  RunResult file = RunSondrix(dir, {"-info", "in.wav"});
  RunOptions piped;
  piped.stdin_data = wav;
  RunResult pipe = RunSondrix(dir, {"-info", "stdin"}, piped);
  ASSERT_EQ(file.exit_status, 0);
  ASSERT_EQ(pipe.exit_status, 0);
  const std::string err = FromCp932(file.err);
  const size_t at = err.find("ピーク値取得中");
  ASSERT_NE(at, std::string::npos) << err;
  const std::string levels = err.substr(at, err.find("RMS: ", at) + 16 - at);
  EXPECT_NE(levels.find("平均音量: -16.081 dB"), std::string::npos) << levels;
  EXPECT_NE(FromCp932(pipe.err).find(levels), std::string::npos) << FromCp932(pipe.err);
  // A stream writer that cannot know the size announces a large one: the
  // levels are still those of the frames that came.
  // The length it measured is reported too (the header's size and time are
  // the placeholder's): 200000 samples of stereo are 100000 frames.
  for (const uint32_t placeholder : {0x7FFFF000u, 0xFFFFFFFFu, 0u}) {
    SCOPED_TRACE(placeholder);
    piped.stdin_data = BuildWav({.data_size = placeholder}, Pcm16(s));
    pipe = RunSondrix(dir, {"-info", "stdin"}, piped);
    ASSERT_EQ(pipe.exit_status, 0);
    EXPECT_NE(FromCp932(pipe.err).find(levels), std::string::npos) << FromCp932(pipe.err);
    EXPECT_TRUE(Contains(pipe, "ストリームの実際の長さ -> 400000 byte (0.38 Mbyte, 2.27 秒)\n"))
        << FromCp932(pipe.err);
  }
  // A file is measured before: no such line.
  EXPECT_FALSE(Contains(file, "ストリームの実際の長さ"));
}

// -info after other options, and on several files: each is reported in turn
// with its own format, one that cannot be read does not stop the others, and
// it makes the exit status 1.
TEST(InfoCli, ReportsEveryFileAfterIt) {
  TempDir dir;
  dir.Write("a.wav", BuildWav({}, Pcm16(Sine16(440.0, 16000.0, 44100, 4410, 2))));
  dir.Write("c.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(Sine16(440.0, 8000.0, 8000, 800, 1))));
  RunResult one = RunSondrix(dir, {"-silent", "-info", "a.wav"});
  EXPECT_EQ(one.exit_status, 0) << FromCp932(one.err);
  EXPECT_TRUE(Contains(one, "入力ファイル -> a.wav\n")) << FromCp932(one.err);
  EXPECT_TRUE(Contains(one, "RMS: ")) << FromCp932(one.err);
  EXPECT_FALSE(dir.Exists("-info"));

  RunResult all = RunSondrix(dir, {"-buf", "16", "-info", "a.wav", "missing.wav", "c.wav"});
  EXPECT_EQ(all.exit_status, 1);
  const std::string err = FromCp932(all.err);
  const size_t a = err.find("入力ファイル -> a.wav\n");
  const size_t b = err.find("入力ファイル -> missing.wav\n");
  const size_t c = err.find("入力ファイル -> c.wav\n");
  ASSERT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos) << err;
  EXPECT_TRUE(a < b && b < c) << err;
  EXPECT_NE(err.find("レート -> 44100 Hz\n", a), std::string::npos) << err;
  EXPECT_NE(err.find("レート -> 8000 Hz\n", c), std::string::npos) << err;
  EXPECT_NE(err.find("RMS: ", c), std::string::npos) << err;
  EXPECT_EQ(err.find("終了しました"), std::string::npos) << err;
}

}  // namespace
}  // namespace sondrix::test
