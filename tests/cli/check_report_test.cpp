// The settings report and the refusals of the settings check, as a user sees
// them on stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// One second of 44100 Hz stereo 16-bit silence.
std::string OneSecond(const WavSpec& layout = {}) {
  uint32_t bytes = layout.rate * layout.channels * layout.bits / 8u;
  return BuildWav(layout, std::string(bytes, '\0'));
}

// The input information of OneSecond().
const std::string kOneSecondInformation =
    "\n入力ファイル情報\n"
    "チャンネル -> 2\n"
    "レート -> 44100 Hz\n"
    "ビット -> 16 bit\n"
    "データサイズ -> 176400 byte (0.17 Mbyte)\n"
    "再生時間 -> 1.00 秒 \n"
    "ヘッダサイズ -> 44 byte\n";

const std::string kWholeSecondBlock =
    "[block 1]\n"
    "コピー開始位置 -> 44 byte (0 秒)\n"
    "コピーサイズ -> 176400 byte (172 k byte , 1 秒)\n";

struct RefusalCase {
  std::vector<std::string> args;
  std::string message;
};

// Each run fails with its message as the last thing printed and leaves none of
// the named outputs behind.
void ExpectRefused(const TempDir& dir, std::span<const RefusalCase> cases,
                   std::initializer_list<const char*> never_written) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    RunResult r = RunSondrix(dir, c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(EndsWith(r, c.message)) << FromCp932(r.err);
    for (const char* name : never_written) EXPECT_FALSE(dir.Exists(name)) << name;
  }
}

TEST(CheckReport, PlainRunReportsInputAndBlocks) {
  TempDir dir;
  dir.Write("in.wav", OneSecond());
  RunResult r = RunSondrix(dir, {"in.wav", "out.wav"});
  EXPECT_TRUE(Contains(r, "\n入力ファイル -> in.wav\n"
                          "出力ファイル -> out.wav\n" +
                              kOneSecondInformation + "バッファサイズ -> 256k\n" + kWholeSecondBlock +
                              "フィルタ処理: 無\n"))
      << FromCp932(r.err);
}

TEST(CheckReport, StandardInput) {
  TempDir dir;
  // A WAV stream: endless, one block; the cut options are ignored, and one
  // line says so in place of the blocks.
  RunResult r = RunSondrix(dir, {"-cut", "0.5", "0.6", "stdin", "out.wav"}, {.stdin_data = OneSecond()});
  EXPECT_TRUE(Contains(r, "\n標準入力\n"
                          "出力ファイル -> out.wav\n" +
                              kOneSecondInformation +
                              "エンドレスモード\n"
                              "バッファサイズ -> 256k\n"
                              "標準入力はシーク出来ないため、カットを行いません\n"
                              "フィルタ処理: "))
      << FromCp932(r.err);

  // Raw PCM behind a header of 100 bytes: those are dropped before the data.
  std::string pcm;
  for (int i = 0; i < 1024; ++i) pcm += static_cast<char>(i * 7);
  r = RunSondrix(dir, {"-headofs", "100", "44100", "2", "16", "stdin", "raw.wav"},
                 {.stdin_data = std::string(100, 'H') + pcm});
  EXPECT_TRUE(Contains(r, "ヘッダサイズ -> 100 byte\n")) << FromCp932(r.err);
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  ParsedWav out = ParseWav(dir.Read("raw.wav"));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.data, pcm);
}

TEST(CheckReport, OptionsInReportOrder) {
  TempDir dir;
  dir.Write("in.wav", OneSecond());
  // -lpf 30000 is clamped to 24000, at or above half of 44100: no filter.
  RunResult r = RunSondrix(dir, {"-vol", "2", "-mix", "40", "-lpf", "30000", "-fin", "0.5", "-addspc",
                                 "0.1", "0", "-phinv", "-udef1", "abc", "-buf", "64", "in.wav", "out.wav"});
  EXPECT_TRUE(Contains(r, "バッファサイズ -> 64k\n"
                          "音量微調整レベル -> 2.000000\n"
                          "\nミキシング実行 レベル 40%\n" +
                              kWholeSecondBlock +
                              "[警告] 遮断周波数 30000 Hz がサンプリング周波数の半分 (22050 Hz) 以上のため、"
                              "フィルタを使いません\n"
                              "フェードイン時間-> 0.500000 秒\n"
                              "無音部付加: (前) 0.100000 秒 (後) 0.000000 秒\n"
                              "位相逆転\n"
                              "udef1: %1 = abc\n"
                              "フィルタ処理: 有\n"))
      << FromCp932(r.err);
}

TEST(CheckReport, FiltersAndCutoffsAgainstHalfTheRate) {
  TempDir dir;
  dir.Write("in.wav", OneSecond());
  RunResult r = RunSondrix(dir, {"-bsf", "1000", "23000", "-firln", "31", "in.wav", "out.wav"});
  EXPECT_TRUE(Contains(r, kWholeSecondBlock +
                              "[警告] 高域遮断周波数 23000 Hz がサンプリング周波数の半分 (22050 Hz) を越えるため、"
                              "1000 Hz のローパスフィルタを使います\n"
                              "FIR フィルタ作動 (ローパス)\n"
                              "FIR フィルタ長 -> 31\n"
                              "群遅延量 -> 15\n"
                              "減衰量 -> -150 db\n"
                              "遮断周波数 -> 1000 hz\n"))
      << FromCp932(r.err);
  r = RunSondrix(dir, {"-iir_bpf", "500", "30000", "in.wav", "out.wav"});
  EXPECT_TRUE(Contains(r, "[警告] 高域遮断周波数 30000 Hz がサンプリング周波数の半分 (22050 Hz) 以上のため、"
                          "500 Hz のハイパスフィルタを使います\n"
                          "IIR フィルタ作動 (ハイパス)\n遮断周波数 -> 500 hz\n"))
      << FromCp932(r.err);
}

TEST(CheckReport, SplittingAndSilenceOnlyForFilesAndPipes) {
  TempDir dir;
  dir.Write("in.wav", OneSecond());
  RunResult r = RunSondrix(dir, {"-split", "0:0:0.5", "in.wav", "out.wav"});
  EXPECT_TRUE(Contains(r, "出力ファイル -> out-000.wav\n")) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "時間指定ファイル分割\n[000] 0.500000 秒 (86 k byte)\n")) << FromCp932(r.err);

  r = RunSondrix(dir, {"-nosound", "2", "300", "-split", "1", "in.wav", "stdout"});
  // Neither acts on a plain stream: one line each, no mode or size lines.
  EXPECT_TRUE(Contains(r, "標準出力\n")) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "バッファサイズ -> 256k\n"
                          "出力がファイルでもパイプでもないため、無音部検知分割を行いません\n"
                          "出力がファイルでもパイプでもないため、ファイル分割を行いません\n[block 1]\n"))
      << FromCp932(r.err);
}

TEST(CheckReport, InformationRun) {
  TempDir dir;
  dir.Write("in.wav", OneSecond({.channels = 1, .rate = 8000, .bits = 8}));
  RunResult r = RunSondrix(dir, {"-info", "in.wav"});
  EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "\n入力ファイル -> in.wav\n"
                          "\n入力ファイル情報\n"
                          "チャンネル -> 1\n"
                          "レート -> 8000 Hz\n"
                          "ビット -> 8 bit\n"
                          "データサイズ -> 8000 byte (0.01 Mbyte)\n"
                          "再生時間 -> 1.00 秒 \n"
                          "ヘッダサイズ -> 44 byte\n"))
      << FromCp932(r.err);
  EXPECT_FALSE(Contains(r, "出力")) << FromCp932(r.err);
  EXPECT_FALSE(Contains(r, "バッファサイズ")) << FromCp932(r.err);
}

TEST(CheckReport, SameNameMovesTheInputAside) {
  TempDir dir;
  dir.Write("take.wav", OneSecond());
  dir.Write("take.bkp", "stale");
  RunResult r = RunSondrix(dir, {"take.wav", "take.wav"});
  EXPECT_TRUE(Contains(r, "出力ファイル -> take.wav\n"
                          "\n入力ファイル名と出力ファイル名が同じです。"
                          "\n入力ファイルを take.bkp に変更しました。"
                          "\n入力ファイル情報\n"))
      << FromCp932(r.err);
  EXPECT_EQ(dir.Read("take.bkp"), OneSecond());

  // Refused later (mono input with -mix): the input stays under its backup name.
  dir.Write("mono.wav", OneSecond({.channels = 1}));
  r = RunSondrix(dir, {"-mix", "50", "mono.wav", "mono.wav"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(EndsWith(r, "モノラルサウンドはミキシングできません\n")) << FromCp932(r.err);
  EXPECT_TRUE(dir.Exists("mono.bkp"));
}

TEST(CheckReport, Refusals) {
  const RefusalCase cases[] = {
      {{"-text", "in.wav", "stdout"}, "\n標準(またはサウンド)出力とテキスト出力は同時に指定できません\n"},
      {{"-text", "in.wav", "waveout"}, "\n標準(またはサウンド)出力とテキスト出力は同時に指定できません\n"},
      {{"-mix", "50", "mono.wav", "out.wav"}, "モノラルサウンドはミキシングできません\n"},
      {{"-adp", "-adpln", "64", "in.wav", "out.wav"}, "線形適応フィルタ長は奇数にして下さい\n"},
      {{"-ofs", "200", "0", "8bit.wav", "out.wav"}, "オフセット修正値の範囲を越えています\n"},
      {{"-cut", "5", "0", "in.wav", "out.wav"}, "コピー開始位置は終了位置より早くして下さい\n"},
      // The free space is that of the output's drive on Windows: a drive that
      // does not exist has none. Here a directory that cannot be looked at (a
      // link to itself) has none.
      {{"in.wav", UnderWrapper() ? "Q:\\nonexistent-dir\\out.wav" : "loop/out.wav"},
       "HDD 空き容量 = 0 k Byte\n必要な容量 = 172 k Byte\nハードディスクの容量が足りません。\n"},
      {{"-dyn", "0", "0.5", "1", "in.wav", "out.wav"}, "しきい値入力 x  は 0 より大きくして下さい。\n"},
      {{"-dyn", "1", "0.5", "1", "in.wav", "out.wav"}, "しきい値入力 x  は 1 より小さくして下さい。\n"},
      {{"-dyn", "0.5", "0.9", "0.8", "in.wav", "out.wav"}, "最大出力レベルはしきい値出力 y より大きくして下さい。\n"},
      {{"-eq", "1", "3", "-eqln", "100", "in.wav", "out.wav"}, "フィルタ長は奇数にして下さい\n"},
      {{"-fftln", "1000", "in.wav", "out.wav"}, "フィルタ長は 2^x に合わせて下さい\n"},
      {{"-lpf", "8000", "-iir_hpf", "100", "in.wav", "out.wav"}, "FIR フィルタと IIR フィルタは同時に使用できません\n"},
      {{"-fin", "10", "in.wav", "out.wav"}, "フェードインの時間が演奏時間を越えています\n"},
      {{"-fout", "1.5", "in.wav", "out.wav"}, "フェードアウトの時間が演奏時間を越えています\n"},
  };
  TempDir dir;
  dir.Write("in.wav", OneSecond());
  dir.Write("mono.wav", OneSecond({.channels = 1}));
  dir.Write("8bit.wav", OneSecond({.bits = 8}));
  ASSERT_EQ(symlink("loop", dir.File("loop").c_str()), 0);
  ExpectRefused(dir, cases, {"out.wav"});
  RunResult missing = RunSondrix(dir, {"nothere.wav", "out.wav"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_TRUE(EndsWithMissingFile(missing.err, "ファイルをオープン出来ません\n", "nothere.wav")) << FromCp932(missing.err);
}

// The free space asked for is what the run writes: the sample data as
// written and, for every file, its header and the added silence. Each case
// runs on a file system that cannot be asked (0 bytes free), which shows it.
TEST(CheckReport, FreeSpaceCountsEveryFileTheRunWrites) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, std::string(1764000, '\0')));  // 10 s of stereo
  dir.Write("48k.wav", OneSecond({.rate = 48000}));
  const std::string out = UnderWrapper() ? "Q:\\nonexistent-dir\\out.wav" : "loop/out.wav";
  ASSERT_EQ(symlink("loop", dir.File("loop").c_str()), 0);
  struct Case {
    const char* options;
    const char* input;
    unsigned need_kb;
  };
  const Case cases[] = {
      {"", "in.wav", 1722},                                // 1764000 + 44
      {"-addspc 5 5", "in.wav", 3445},                     // + 2 x 882000 of silence
      {"-addspc 5 5 -split 3", "in.wav", 8613},            // 4 files of 44 + 1764000 besides the data
      {"-splitkbyte 1", "in.wav", 1796},                   // 1723 headers
      {"-mix 50 -addspc 1 0 -split 4", "in.wav", 1119},    // 882000 + 3 x (44 + 88200)
      {"-splitbm 3 100000 200000 300000 -addspc 0 1", "in.wav", 2928},  // 7 files of 44 + 176400
      {"-split2 2 1 2 -addspc 0 1", "in.wav", 2756},       // 1, 2, 2, 2, 2, 1 s: 6 files
      {"-rsmp", "48k.wav", 172},                           // 44100 frames written of 48000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::vector<std::string> args = Words(c.options);
    args.insert(args.end(), {c.input, out});
    RunResult r = RunSondrix(dir, args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(EndsWith(r, "HDD 空き容量 = 0 k Byte\n必要な容量 = " + std::to_string(c.need_kb) +
                                " k Byte\nハードディスクの容量が足りません。\n"))
        << FromCp932(r.err);
  }
}

// Values that would crash or corrupt a run further on.
TEST(CheckReport, RefusalsOfValuesThatCannotWork) {
  const RefusalCase cases[] = {
      {{"-headofs", "0", "44100", "3", "16", "raw.pcm", "out.wav"},
       "指定されたフォーマット(3 channel,16 bit)には対応していません。\n"},
      {{"-headofs", "0", "0", "2", "16", "raw.pcm", "out.wav"},
       "指定されたサンプリング周波数(0 hz)には対応していません。\n"
       "対応するサンプリング周波数は 8000 から 384000 hz です。\n"},
      {{"-headofs", "-10", "44100", "2", "16", "raw.pcm", "out.wav"},
       "-headofs のヘッダサイズに負の値が指定されています\n"},
      {{"-nosignal", "10", "44100", "2", "12", "nosignal", "out.wav"},
       "指定されたフォーマット(2 channel,12 bit)には対応していません。\n"},
      {{"-nosignal", "-1", "44100", "2", "16", "nosignal", "out.wav"},
       "-nosignal の時間に負の値が指定されています\n"},
      {{"-split", "0:0:0", "in.wav", "out.wav"}, "[000] 分割サイズが 1 サンプルに満たないため分割できません\n"},
      {{"-split3", "3", "0.5", "0.25", "0.75", "in.wav", "out.wav"},
       "[001] 分割サイズが 1 サンプルに満たないため分割できません\n"},
      // The last entry of a list is a piece too, though it reads like no entry.
      {{"-split3", "2", "0.5", "0.5", "in.wav", "out.wav"},
       "[001] 分割サイズが 1 サンプルに満たないため分割できません\n"},
      {{"-splitbm", "2", "4000", "0", "in.wav", "out.wav"},
       "[001] 分割サイズが 1 サンプルに満たないため分割できません\n"},
      {{"-split2", "2", "10", "1e999:0:0", "in.wav", "out.wav"},
       "[001] 分割サイズが大きすぎるため分割できません\n"},
      {{"-splitbm", "2", "4000", "-4", "in.wav", "out.wav"}, "[001] 分割サイズに負の値が指定されています\n"},
      {{"./in.wav", "in.wav"}, "ファイル in.wav を作成出来ません\n"},
      {{"-mixfile", "1", "1", "mix.wav", "in.wav", "mix.wav"}, "ファイル mix.wav を作成出来ません\n"},
  };
  TempDir dir;
  dir.Write("in.wav", OneSecond());
  dir.Write("mix.wav", OneSecond());
  dir.Write("raw.pcm", std::string(4000, '\0'));
  ExpectRefused(dir, cases, {"out.wav", "out-000.wav"});
  EXPECT_EQ(dir.Read("in.wav"), OneSecond());
  EXPECT_EQ(dir.Read("mix.wav"), OneSecond());

  // An input already named like its backup is refused before anything is deleted.
  dir.Write("x.bkp", OneSecond());
  RunResult r = RunSondrix(dir, {"x.bkp", "x.bkp"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(EndsWith(r, "\n入力ファイル名と出力ファイル名が同じです。\nファイル名の変更に失敗しました。\n"))
      << FromCp932(r.err);
  EXPECT_EQ(dir.Read("x.bkp"), OneSecond());
}

}  // namespace
}  // namespace sondrix::test
