// Command lines and inputs a careless or hostile user may give: every run
// ends with status 0 or 1 on its own (no crash, no hang), a failure is never
// reported as a finished run, and the input file survives every failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "settings/option_table.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

const std::string kFinished = "終了しました(sondrix)";
const std::string kUsageLine = "input.wav : 入力ファイル(標準入力 stdin,無音ファイル nosignal)\n";

std::string Input(size_t frames = 4410) { return BuildWav({}, Pcm16(Sine16(441, 8000, 44100, frames, 2))); }

// What every run must show, whatever its arguments.
void ExpectSaneEnd(const TempDir& dir, const RunResult& r, const std::string& input) {
  ASSERT_FALSE(r.timed_out);
  ASSERT_TRUE(r.exit_status == 0 || r.exit_status == 1)
      << "status " << r.exit_status << "\n" << FromCp932(r.err);
  if (r.exit_status == 0) {
    EXPECT_TRUE(Contains(r.err, kFinished)) << FromCp932(r.err);
    // A finished single-file output announces exactly the bytes it holds.
    if (dir.Exists("out.wav")) {
      ParsedWav out = ParseWav(dir.Read("out.wav"));
      if (out.ok) {
        EXPECT_EQ(out.data_size, out.data.size());
      }
    }
  } else {
    EXPECT_FALSE(Contains(r.err, kFinished)) << FromCp932(r.err);
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(dir.Read("in.wav"), input);
}

std::vector<const OptionSpec*> Options() {
  std::vector<const OptionSpec*> v;
  for (int i = 0; i < OptionTableSize(); ++i) v.push_back(&OptionTable()[i]);
  return v;
}

// An option whose arguments are missing takes the file names as its
// arguments: too few entries are left for the names, and the line naming the
// option (the usage text on Windows; or the list option's own message) ends
// the run before anything is read.
TEST(HostileInput, EveryOptionWithItsArgumentsMissing) {
  TempDir dir;
  const std::string input = Input();
  for (const OptionSpec* o : Options()) {
    // -info's argument is the input name itself.
    if (o->args == 0 || std::string(o->name) == "-info") continue;
    SCOPED_TRACE(o->name);
    dir.Write("in.wav", input);
    RunResult r = RunSondrix(dir, {o->name, "in.wav", "out.wav"});
    ExpectSaneEnd(dir, r, input);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(dir.Exists("out.wav"));
    const bool list = o->args == kListArgs;
    // -f reads the WAV as a settings file: what it splices in is refused
    // with messages of its own.
    if (!list && std::string(o->name) != "-f") {
      if (UnderWrapper()) {
        EXPECT_TRUE(Contains(r.err, kUsageLine)) << FromCp932(r.err);
      } else {
        EXPECT_TRUE(Contains(r.err, std::string("sondrix: オプション ") + o->name + " は値を "))
            << FromCp932(r.err);
      }
    }
  }
}

// Text where a number belongs reads as 0 and is clamped: the run either
// works with the clamped value or refuses it with a message.
TEST(HostileInput, EveryOptionWithNonNumericArguments) {
  TempDir dir;
  const std::string input = Input();
  int finished = 0, refused = 0;
  for (const OptionSpec* o : Options()) {
    if (o->args == 0) continue;
    SCOPED_TRACE(o->name);
    dir.Write("in.wav", input);
    std::vector<std::string> args;
    const std::string name = o->name;
    if (name == "-info") {
      args = {name, "abc", "in.wav", "out.wav"};
    } else {
      args = {name};
      const int n = o->args == kListArgs ? 4 : o->args;
      for (int k = 0; k < n; ++k) args.push_back(k % 2 ? "x1" : "abc");
      args.insert(args.end(), {"in.wav", "out.wav"});
    }
    RunResult r = RunSondrix(dir, args);
    ExpectSaneEnd(dir, r, input);
    (r.exit_status == 0 ? finished : refused)++;
    for (const char* piece : {"out.wav", "out-000.wav"}) {
      if (dir.Exists(piece)) std::remove(dir.File(piece).c_str());
    }
  }
  // Both outcomes occur: the table is not all refusals.
  EXPECT_GT(finished, 0);
  EXPECT_GT(refused, 0);
}

// A data size of 0 with samples behind it is a placeholder: the samples are
// the rest of the file, on every path.
// A settings or list "file" that never ends (or is huge) is read only up to
// a cap: the settings file is refused, the list is left unused, and memory
// stays small (under a 1 GB limit the run ended in std::bad_alloc before).
TEST(HostileInput, EndlessSettingsAndListFilesAreRefusedAtTheirCap) {
  SONDRIX_SKIP_UNDER_WRAPPER("/dev/zero and ulimit are POSIX-only");
  TempDir dir;
  dir.Write("in.wav", Input());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's shadow memory does not fit in the limit: the cap is seen
  // by the message and the run's end alone.
  const std::string limited = "exec \"$0\" \"$@\"";
#else
  const std::string limited = "ulimit -v 1000000; exec \"$0\" \"$@\"";
#endif
  RunResult r = RunProgram(dir, {"sh", "-c", limited, SondrixBinary(), "-f", "/dev/zero", "in.wav", "out.wav"},
                           {.timeout_seconds = 30});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r, "設定ファイルを開けません\n/dev/zero: ファイルが大きすぎます(1048576 バイトまで)\n"))
      << FromCp932(r.err);
  r = RunProgram(dir, {"sh", "-c", limited, SondrixBinary(), "-silent", "-outfile", "/dev/zero", "-split",
                       "0.05", "in.wav", "out.wav"}, {.timeout_seconds = 30});
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(Contains(r, "出力ファイル設定ファイルを開けません\n/dev/zero: ファイルが大きすぎます(1048576 バイトまで)\n"))
      << FromCp932(r.err);
  EXPECT_TRUE(dir.Exists("out-000.wav"));
}

TEST(HostileInput, DataSizeZeroWithSamplesBehindIsTheRestOfTheFile) {
  TempDir dir;
  const std::vector<int16_t> samples = Sine16(441, 8000, 44100, 1000, 2);
  dir.Write("in.wav", BuildWav({.data_size = 0}, Pcm16(samples)));
  struct Case {
    std::vector<std::string> args;
    size_t data_bytes;
  };
  const Case cases[] = {
      {{"in.wav", "out.wav"}, 4000},
      {{"-phinv", "in.wav", "out.wav"}, 4000},
      {{"-endless", "in.wav", "out.wav"}, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = RunSondrix(dir, c.args);
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    ParsedWav out = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.data_size, c.data_bytes);
    std::vector<int16_t> expected = samples;
    if (c.args[0] == "-phinv") {
      for (int16_t& v : expected) v = static_cast<int16_t>(-v);
    }
    EXPECT_TRUE(out.data == Pcm16(expected)) << "the samples differ";
  }
}

// Raw input behind a header offset past the end holds no samples: an empty
// output, from a file and from standard input (which must not wait for
// bytes that never come). A negative offset is refused.
TEST(HostileInput, HeaderOffsetPastTheEnd) {
  TempDir dir;
  const std::string input = Input(100);
  dir.Write("in.wav", input);
  for (const char* name : {"in.wav", "stdin"}) {
    for (const char* vol : {"1", "0.5"}) {
      SCOPED_TRACE(std::string(name) + " -vol " + vol);
      RunResult r = RunSondrix(dir, {"-vol", vol, "-headofs", "1000000", "44100", "2", "16", name,
                                     "out.wav"},
                               {.stdin_data = input});
      ExpectSaneEnd(dir, r, input);
      ASSERT_EQ(r.exit_status, 0);
      ParsedWav out = ParseWav(dir.Read("out.wav"));
      ASSERT_TRUE(out.ok) << out.error;
      EXPECT_EQ(out.data_size, 0u);
      EXPECT_TRUE(out.data.empty());
    }
  }
  RunResult r = RunSondrix(dir, {"-headofs", "-5", "44100", "2", "16", "in.wav", "out2.wav"});
  ExpectSaneEnd(dir, r, input);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r.err, "-headofs のヘッダサイズに負の値が指定されています")) << FromCp932(r.err);
  EXPECT_FALSE(dir.Exists("out2.wav"));
}

// Splitting with the smallest buffer (4 KB): the pieces hold the whole input
// in order, in one-second pieces, on the copy path and through the engine.
TEST(HostileInput, SplitWithTheSmallestBuffer) {
  const std::vector<int16_t> samples = Sine16(441, 8000, 44100, 44100 * 5 / 2, 2);
  const std::string data = Pcm16(samples);
  for (const char* stage : {"-nsat", "-phinv"}) {
    SCOPED_TRACE(stage);
    TempDir dir;
    dir.Write("in.wav", BuildWav({}, data));
    RunResult r = RunSondrix(dir, {stage, "-split", "1", "-buf", "4", "in.wav", "out.wav"});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    std::string joined;
    for (const char* piece : {"out-000.wav", "out-001.wav", "out-002.wav"}) {
      ParsedWav p = ParseWav(dir.Read(piece));
      ASSERT_TRUE(p.ok) << piece << ": " << p.error;
      EXPECT_EQ(p.data_size, p.data.size());
      EXPECT_LE(p.data.size(), 176400u) << piece;
      joined += p.data;
    }
    if (std::string(stage) == "-phinv") {
      std::vector<int16_t> inverted;
      for (int16_t v : samples) inverted.push_back(static_cast<int16_t>(-v));
      EXPECT_EQ(joined, Pcm16(inverted));
    } else {
      EXPECT_EQ(joined, data);
    }
    EXPECT_EQ(ParseWav(dir.Read("out-000.wav")).data.size(), 176400u);
  }
}


// A clock time is taken without clamping, so h:m:s can be infinite: such a
// piece is refused as too large, never "too small"; a finite one of any
// length holds what there is.
TEST(HostileInput, InfiniteClockTimeSplits) {
  TempDir dir;
  const std::string input = Input();
  dir.Write("in.wav", input);
  const std::string too_large = "[000] 分割サイズが大きすぎるため分割できません";
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-split", "1e999:0:0"}, {"-split2", "2", "1e999:0:0", "1"}}) {
    SCOPED_TRACE(args[1]);
    args.insert(args.end(), {"in.wav", "out.wav"});
    RunResult r = RunSondrix(dir, args);
    ExpectSaneEnd(dir, r, input);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(Contains(r.err, too_large)) << FromCp932(r.err);
    EXPECT_FALSE(dir.Exists("out-000.wav"));
  }
  RunResult r = RunSondrix(dir, {"-split", "99999:0:0", "in.wav", "out.wav"});
  EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_EQ(ParseWav(dir.Read("out-000.wav")).data, ParseWav(input).data);
  EXPECT_FALSE(dir.Exists("out-001.wav"));
}

}  // namespace
}  // namespace sondrix::test
