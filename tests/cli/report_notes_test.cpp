// Lines of the settings report that tell the user what a run will not do as
// asked: settings that cannot act on this input or output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// Three seconds of an 8 kHz mono tone: long enough for every cut and fade below.
std::string ThreeSeconds() { return BuildWav({.channels = 1, .rate = 8000}, Pcm16(Sine16(440, 12000, 8000, 24000, 1))); }

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct DroppedCase {
  std::vector<std::string> dropped;  // the setting that cannot act
  std::vector<std::string> rest;     // everything else, names included
  std::string line;
};

// Each run names what it drops, once, and then writes exactly what the same
// run without the dropped setting writes.
TEST(ReportNotes, SettingThatCannotActIsReportedAndTheRunGoesOn) {
  const std::string not_file = "出力がファイルではないため、";
  const std::string no_seek = "標準入力はシーク出来ないため、";
  const std::string no_file_or_pipe = "出力がファイルでもパイプでもないため、";
  const DroppedCase cases[] = {
      {{"-normal_db", "-1"}, {"-lpf", "1000", "in.wav", "stdout"}, not_file + "ノーマライズを行いません\n"},
      {{"-normal", "0.9"}, {"stdin", "stdout"}, not_file + "ノーマライズを行いません\n"},
      {{"-fin", "2", "-fout", "1"}, {"in.wav", "stdout"}, not_file + "フェードを行いません\n"},
      {{"-cut", "1", "2"}, {"stdin", "stdout"}, no_seek + "カットを行いません\n"},
      {{"-cutm", "0"}, {"stdin", "stdout"}, no_seek + "カットを行いません\n"},
      {{"-adptrain"}, {"-adp", "stdin", "stdout"}, no_seek + "適応フィルタの学習を行いません\n"},
      {{"-split", "1"}, {"in.wav", "stdout"}, no_file_or_pipe + "ファイル分割を行いません\n"},
      {{"-nosound", "0.5", "10"}, {"in.wav", "stdout"}, no_file_or_pipe + "無音部検知分割を行いません\n"},
      {{"-headcutting", "10"}, {"in.wav", "stdout"}, no_file_or_pipe + "先頭無音部削除を行いません\n"},
      {{"-outfile", "names.txt"}, {"in.wav", "stdout"}, "ファイル分割を行わないため、出力ファイル設定を使いません\n"},
      {{"-del"}, {"stdin", "stdout"}, "入力がファイルではないため、入力ファイルの削除を行いません\n"},
  };
  TempDir dir;
  const std::string input = ThreeSeconds();
  dir.Write("in.wav", input);
  dir.Write("names.txt", "first.wav\n");
  for (const DroppedCase& c : cases) {
    SCOPED_TRACE(c.dropped[0] + " " + c.rest[c.rest.size() - 2]);
    RunOptions feed{.stdin_data = input};
    RunResult with = RunSondrix(dir, Join(c.dropped, c.rest), feed);
    RunResult without = RunSondrix(dir, c.rest, feed);
    ASSERT_EQ(with.exit_status, 0) << FromCp932(with.err);
    const std::string line = Cp932(c.line);
    size_t at = with.err.find(line);
    EXPECT_NE(at, std::string::npos) << FromCp932(with.err);
    EXPECT_EQ(with.err.find(line, at + 1), std::string::npos) << "said once";
    EXPECT_EQ(without.err.find(line), std::string::npos);
    EXPECT_EQ(with.out, without.out);
  }
}

TEST(ReportNotes, NormalisingIntoAPipeIsReported) {
  SONDRIX_SKIP_UNDER_WRAPPER("the child is a POSIX shell");
  TempDir dir;
  dir.Write("in.wav", ThreeSeconds());
  RunResult r = RunSondrix(dir, {"-lpf", "1000", "-normal", "1.0", "-pipeout", "sh -c \"cat >piped.wav\"",
                                 "in.wav", "x.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "出力がファイルではないため、ノーマライズを行いません\n")) << FromCp932(r.err);
  EXPECT_TRUE(ParseWav(dir.Read("piped.wav")).ok);
}

// A text dump copies the samples, cut and normalised if asked: the options of
// the stages and of the work on output files are named once, in the order typed.
TEST(ReportNotes, TextDumpNamesTheOptionsItDoesNotCarryOut) {
  TempDir dir;
  dir.Write("in.wav", ThreeSeconds());
  RunResult plain = RunSondrix(dir, {"-text", "-normal", "0.5", "-cut", "1", "2", "in.wav", "plain.txt"});
  RunResult r = RunSondrix(dir, {"-text", "-vol", "2", "-lpf", "1000", "-normal", "0.5", "-lpf", "2000", "-rate",
                                 "22050", "-addspc", "0.1", "0", "-cut", "1", "2", "-exec", "touch ran",
                                 "in.wav", "dump.txt"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "テキスト出力\nテキスト出力では次の指定は働きません: -vol -lpf -rate -addspc -exec\n"))
      << FromCp932(r.err);
  EXPECT_FALSE(Contains(plain, "働きません")) << FromCp932(plain.err);
  EXPECT_EQ(dir.Read("dump.txt"), dir.Read("plain.txt"));
  EXPECT_FALSE(dir.Exists("ran"));
}

// Only the first characteristic output asked for is written, in place of the
// run: the others are named.
TEST(ReportNotes, ResponseOutputsPastTheFirstAreNamed) {
  TempDir dir;
  dir.Write("in.wav", ThreeSeconds());
  RunResult r = RunSondrix(dir, {"-lpf", "2000", "-firout", "-eq", "2", "0", "3", "-eqout", "-dynout", "-adp",
                                 "-adpout", "in.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  // -dynout without -dyn has nothing to write in any case.
  EXPECT_TRUE(Contains(r, "特性ファイルは一種類だけ出力するため、次の指定は働きません: -eqout -adpout\n"))
      << FromCp932(r.err);
  EXPECT_TRUE(dir.Exists("firchara.txt"));
  EXPECT_FALSE(dir.Exists("eqchara.txt"));
  EXPECT_FALSE(dir.Exists("adpchara.txt"));
}

// A real-size split needs an encoder's file that grows; into a file the
// pieces are cut by the data written, and the report says so.
TEST(ReportNotes, RealSizeSplitIntoAFileSplitsByDataSize) {
  TempDir dir;
  dir.Write("in.wav", ThreeSeconds());
  RunResult r = RunSondrix(dir, {"-splitkbr", "20", "in.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "出力がパイプではないため、実ファイルサイズではなく出力データサイズで分割します\n"))
      << FromCp932(r.err);
  EXPECT_EQ(ParseWav(dir.Read("out-000.wav")).data_size, 20480u);
  EXPECT_EQ(ParseWav(dir.Read("out-002.wav")).data_size, 48000u - 2 * 20480u);
}

// Arguments that read as another number than typed: one warning line each,
// and the run uses the value the conversion gives.
TEST(ReportNotes, NumberThatReadsAsAnotherIsWarnedAbout) {
  TempDir dir;
  dir.Write("in.wav", ThreeSeconds());
  RunResult r = RunSondrix(dir, {"-lpf", "3k", "in.wav", "lpf.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "\n[警告] -lpf の値 \"3k\" を 3 として扱います\n入力ファイル -> in.wav\n"))
      << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "遮断周波数 -> 3 hz\n"));

  r = RunSondrix(dir, {"-cut", "0", "1:30", "in.wav", "cut.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "[警告] -cut の値 \"1:30\" を 1 秒として扱います (0:1:30 なら 90 秒)\n"))
      << FromCp932(r.err);
  EXPECT_EQ(ParseWav(dir.Read("cut.wav")).data_size, 16000u);

  r = RunSondrix(dir, {"-split", "2m", "in.wav", "split.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "[警告] -split の値 \"2m\" を 2 秒として扱います\n")) << FromCp932(r.err);
  EXPECT_EQ(ParseWav(dir.Read("split-000.wav")).data_size, 32000u);
  EXPECT_EQ(ParseWav(dir.Read("split-001.wav")).data_size, 16000u);

  // Numbers written in full, clock times and blanks around them pass quietly.
  r = RunSondrix(dir, {"-lpf", " 3000 ", "-vol", "1e0", "-cut", "0:0:0.5", "0:0:2", "-split", "1.5", "in.wav",
                       "quiet.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_FALSE(Contains(r, "[警告]")) << FromCp932(r.err);
}

// A filter whose transition band is wider than its bands leave room for
// says which length reaches them; that length, or the default response where
// it fits, prints nothing.
TEST(ReportNotes, FilterTooShortForItsBandsNamesTheLengthThatReachesThem) {
  const std::string fir = "遷移帯域 (約 7037 hz) が指定の帯域より広いため、この特性になりません。";
  const std::string eq = "イコライザの遷移帯域 (約 3462 hz) が帯域の幅より広いため、この特性になりません。";
  struct Case {
    std::vector<std::string> options;
    std::string line;  // empty: no hint
  } cases[] = {
      {{"-hpf", "300"}, fir + "-firln 729 以上にして下さい\n"},
      {{"-hpf", "300", "-firln", "729"}, ""},
      {{"-lpf", "21000"}, fir + "-firln 209 以上にして下さい\n"},
      {{"-lpf", "10000"}, ""},
      {{"-bpf", "1000", "1500"}, fir + "-firln 875 以上にして下さい\n"},
      {{"-hpf", "20"}, fir + "-firln 1023 -db 21 以下にして下さい\n"},
      {{"-eq", "10", "0", "0", "0", "0", "3", "0", "0", "0", "0", "0"}, eq + "-eqln 181 以上にして下さい\n"},
      {{"-eq", "10", "0", "0", "0", "0", "3", "0", "0", "0", "0", "0", "-eqln", "181"}, ""},
      {{"-eq", "3", "2", "2", "2"}, ""},
  };
  TempDir dir;
  dir.Write("in.wav", BuildWav({.channels = 1}, Pcm16(Sine16(440, 12000, 44100, 4410, 1))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options.back());
    RunResult r = RunSondrix(dir, Join(c.options, {"in.wav", "out.wav"}));
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    if (c.line.empty()) {
      EXPECT_FALSE(Contains(r, "遷移帯域")) << FromCp932(r.err);
    } else {
      EXPECT_TRUE(Contains(r, c.line)) << FromCp932(r.err);
    }
  }
}

}  // namespace
}  // namespace sondrix::test
