// Every value the command line clamps into its range, and every filter the
// settings check lets go for the input's rate, gets one warning line naming
// what is used instead; the run is the one of that value.
#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

struct ClampCase {
  const char* options;
  const char* same_as;  // options the run must equal byte for byte
  const char* warning;
};

const ClampCase kCases[] = {
    {"-fin 20", "-fin 10", "[警告] -fin の値 20 は範囲 0.1 から 10 の外のため 10 を使います\n"},
    {"-vol 0", "-vol 0.1", "[警告] -vol の値 0 は範囲 0.1 から 100 の外のため 0.1 を使います\n"},
    {"-buf 300", "-buf 256", "[警告] -buf の値 300 は 2 のべき乗ではないため 256 を使います\n"},
    {"-buf 2048", "-buf 1024", "[警告] -buf の値 2048 は範囲 4 から 1024 の外のため 1024 を使います\n"},
    {"-normal_db 3", "-normal_db 0", "[警告] -normal_db の値 3 は範囲 -96 から 0 の外のため 0 を使います\n"},
    {"-firln 2000 -lpf 5000", "-firln 1023 -lpf 5000",
     "[警告] -firln の値 2000 は範囲 3 から 1023 の外のため 1023 を使います\n"},
    {"-cut -3 1", "-cut 0 1", "[警告] -cut の値 -3 秒は 0 秒より小さいため 0 秒を使います\n"},
    {"-split 0.5", "-split 1", "[警告] -split の値 0.5 秒は範囲 1 から 72000 秒の外のため 1 秒を使います\n"},
    {"-lpf 30000", "",
     "[警告] 遮断周波数 30000 Hz がサンプリング周波数の半分 (22050 Hz) 以上のため、フィルタを使いません\n"},
    {"-iir_bpf 1000 30000", "-iir_hpf 1000",
     "[警告] 高域遮断周波数 30000 Hz がサンプリング周波数の半分 (22050 Hz) 以上のため、1000 Hz のハイパスフィルタを使います\n"},
    {"-bsf 23000 24000", "",
     "[警告] 低域遮断周波数 23000 Hz がサンプリング周波数の半分 (22050 Hz) 以上のため、フィルタを使いません\n"},
    {"-addsin 1 30000 6 0", "-addsin 1 24000 6 0",
     "[警告] サイン波 0 の周波数 30000 Hz は上限 24000 Hz を越えるため 24000 Hz を使います\n"},
    {"-adptrain", "", "[警告] -adptrain は -adp と一緒にしか働かないため、学習を行いません\n"},
};

TEST(ClampWarnings, EachClampIsNamedAndTheRunIsThatOfTheValueUsed) {
  TempDir dir;
  // 22 s, so that a 10 s fade fits; mono keeps it small.
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 44100}, Pcm16(Sine16(440.0, 9000.0, 44100, 44100 * 22, 1))));
  for (const ClampCase& c : kCases) {
    SCOPED_TRACE(c.options);
    RunResult r = RunWith(dir, std::string("-q ") + c.options, "in.wav", "a.wav");
    EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_EQ(FromCp932(r.err), c.warning);
    // The same run, the value given in range: no warning, the same bytes.
    RunResult plain = RunWith(dir, std::string("-q ") + c.same_as, "in.wav", "b.wav");
    EXPECT_EQ(plain.exit_status, 0) << FromCp932(plain.err);
    EXPECT_EQ(plain.err, "") << FromCp932(plain.err);
    EXPECT_EQ(dir.Read("a.wav"), dir.Read("b.wav"));
  }
}

TEST(ClampWarnings, EnglishNamesTheRangeAndTheValueUsed) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, Pcm16(Sine16(440.0, 9000.0, 44100, 4410, 2))));
  RunResult r = RunSondrix(dir, {"-q", "-vol", "0.01", "-lpf", "30000", "in.wav", "out.wav"},
                           {.env = kEnglishEnv});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err,
            "[warning] -vol value 0.01 lies outside 0.1 to 100; 0.1 is used\n"
            "[warning] cut-off 30000 Hz is at or above half the sample rate (22050 Hz); the filter is not used\n");
}

}  // namespace
}  // namespace sondrix::test
