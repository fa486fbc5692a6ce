/*
 * Runs the built program on short constant-level WAV files and checks the exit status, the report
 * on stderr and the files left behind. The cases cover the steps around a conversion: choosing
 * plain copy or filter, advising on saturation, normalising, deleting the input and starting a
 * command afterwards. Runs within one test share a temporary directory, so a second run there
 * writes under another output name. A constant level lets the expected samples be worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// Closing text of a run's report. Tests join it to other messages to pin their order, so a change
// of wording has to be made here too.
const std::string kFinished = "\n終了しました(sondrix)\n";

// Mono 16-bit at 44100 Hz: every sample the same value.
std::string ConstantWav(int16_t value, size_t frames) {
  WavSpec layout;
  layout.channels = 1;
  return BuildWav(layout, Pcm16(std::vector<int16_t>(frames, value)));
}

TEST(Driver, OnlyAVolumeOfExactlyOneTakesThePlainCopy) {
  TempDir dir;
  dir.Write("in.wav", ConstantWav(1000, 4410));
  RunResult copy = RunSondrix(dir, {"-vol", "1.0", "in.wav", "out.wav"});
  EXPECT_TRUE(Contains(copy, "フィルタ処理: 無\n")) << FromCp932(copy.err);
  EXPECT_FALSE(Contains(copy, "フィルタ処理: 有\n"));

  // 1000 x 1.000001 rounds back to 1000, so the samples cannot show which path ran; only the
  // report line can.
  RunResult filter = RunSondrix(dir, {"-vol", "1.000001", "in.wav", "out2.wav"});
  EXPECT_TRUE(Contains(filter, "フィルタ処理: 有\n")) << FromCp932(filter.err);
  EXPECT_EQ(filter.exit_status, 0);
  // The tail length is counted after conversion to CP932, because the Japanese text has a
  // different byte length in the source encoding.
  EXPECT_EQ(filter.err.substr(filter.err.size() - Cp932(kFinished).size()), Cp932(kFinished));
  ParsedWav out = ParseWav(dir.Read("out2.wav"));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(Samples16(out.data), std::vector<int16_t>(4410, 1000));
}

TEST(Driver, SaturationAdviceUsesTheSmallestGainRatio) {
  TempDir dir;
  // 20000 at volume 2 clips: ratio 32767 / 40000, advice 0.9 x ratio x 2.
  dir.Write("in.wav", ConstantWav(20000, 1000));
  RunResult r = RunSondrix(dir, {"-vol", "2", "in.wav", "out.wav"});
  EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "1000 回飽和しました(sondrix)\nボリューム(-vol)を 1.474515 以下に設定して下さい\n"))
      << FromCp932(r.err);

  // 20000 x 1.5 = 30000 stays below 32767, so no advice may appear.
  RunResult quiet = RunSondrix(dir, {"-vol", "1.5", "in.wav", "out2.wav"});
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_FALSE(Contains(quiet, "回飽和しました"));
}

TEST(Driver, NormalisingHasNoEffectOnAStream) {
  TempDir dir;
  dir.Write("in.wav", ConstantWav(1000, 4410));
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-normal", "1.0", "in.wav", "stdout"});
  EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
  ParsedWav out = ParseWav(r.out);
  ASSERT_TRUE(out.ok) << out.error;
  // 1000 x 0.5 = 500: the volume alone shows, with no trace of -normal.
  EXPECT_EQ(Samples16(out.data), std::vector<int16_t>(4410, 500));
}

TEST(Driver, DeleteInputOnlyAfterACompleteRun) {
  TempDir dir;
  dir.Write("in.wav", ConstantWav(1000, 4410));
  // The directory nodir is never created, so the output cannot be opened and the run fails with
  // the input still needed.
  RunResult failed = RunSondrix(dir, {"-vol", "0.5", "-del", "in.wav", "nodir/out.wav"});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_TRUE(dir.Exists("in.wav"));
  EXPECT_FALSE(Contains(failed, "を削除"));

  RunResult done = RunSondrix(dir, {"-vol", "0.5", "-del", "in.wav", "out.wav"});
  EXPECT_EQ(done.exit_status, 0) << FromCp932(done.err);
  EXPECT_FALSE(dir.Exists("in.wav"));
  // The deletion is reported directly before the closing text, not after it.
  EXPECT_TRUE(Contains(done, "\n入力ファイル in.wav を削除しました。" + kFinished)) << FromCp932(done.err);
}

TEST(Driver, DeleteNeverTouchesAFileNamedLikeASpecialInput) {
  TempDir dir;
  // A decoy: the word selects the generated signal, so -del must leave the real file of that name
  // alone.
  dir.Write("nosignal", "keep");
  RunResult r = RunSondrix(dir, {"-nosignal", "1", "8000", "1", "16", "-del", "nosignal", "out.wav"});
  EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_EQ(dir.Read("nosignal"), "keep");
  EXPECT_FALSE(Contains(r, "を削除"));

  dir.Write("stdin", "keep");
  RunResult s = RunSondrix(dir, {"-del", "stdin", "out2.wav"}, {.stdin_data = ConstantWav(7, 100)});
  EXPECT_EQ(s.exit_status, 0) << FromCp932(s.err);
  EXPECT_EQ(dir.Read("stdin"), "keep");
  EXPECT_FALSE(Contains(s, "を削除"));
}

TEST(Driver, PlainCopyThenFadesThenThePostRunCommand) {
  SONDRIX_SKIP_UNDER_WRAPPER("the child is a POSIX program (touch), which a Windows program under wine cannot start");
  TempDir dir;
  dir.Write("in.wav", ConstantWav(1000, 44100));  // 1 s, of which 0.1 s fades in
  RunResult r = RunSondrix(dir, {"-fin", "0.1", "-exec", "touch started.txt", "in.wav", "out.wav"});
  EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "フィルタ処理: 無\n"));
  EXPECT_TRUE(Contains(r, "\nコマンド実行 -> touch started.txt\nコマンドを起動しました\n")) << FromCp932(r.err);
  ParsedWav out = ParseWav(dir.Read("out.wav"));
  ASSERT_TRUE(out.ok) << out.error;
  // 0.1 s is 4410 frames: index 2205 lies halfway through the fade and 4410 is the first frame
  // past it.
  std::vector<int16_t> samples = Samples16(out.data);
  ASSERT_EQ(samples.size(), 44100u);
  EXPECT_EQ(samples.front(), 0);  // the fade-in starts from silence
  EXPECT_LT(samples[2205], 1000);
  EXPECT_EQ(samples[4410], 1000);
  EXPECT_EQ(samples.back(), 1000);

  // A command that cannot start is reported; the run still succeeded.
  RunResult bad = RunSondrix(dir, {"-exec", "/nonexistent/cmd", "in.wav", "out2.wav"});
  EXPECT_EQ(bad.exit_status, 0);
  EXPECT_TRUE(Contains(bad, "コマンドの起動に失敗しました\n")) << FromCp932(bad.err);
  // With no fade or volume given, the copy matches the input byte for byte, header included.
  EXPECT_EQ(dir.Read("out2.wav"), dir.Read("in.wav"));
}

}  // namespace
}  // namespace sondrix::test
