// Runs whose output would take the place of a file the user keeps: the
// input, the mixing file, another output of the same run, or the backup of
// an input that is about to be moved aside. Nothing of these may be lost.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

const std::string kFinished = "終了しました(sondrix)";

// 0.2 s of stereo (35280 data bytes): pieces of 0.05 s make four files.
std::string Take(int tone) { return BuildWav({}, Pcm16(Sine16(200.0 * tone, 9000, 44100, 8820, 2))); }

struct Collision {
  const char* what;
  std::vector<std::string> args;  // before -del and the names
  std::string out;                // the output name
  std::string names;              // the -outfile list, when the case has one
  std::string refused;            // the name in the refusal
  std::vector<std::string> pieces;  // outputs written before the refusal
};

TEST(OutputGuard, NoOutputTakesTheInputTheMixingFileOrAnotherOutput) {
  const std::vector<std::string> split = {"-silent", "-split", "0:0:0.05"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = split;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const Collision cases[] = {
      {"a numbered piece named like the input", split, "rec.wav", "", "rec-001.wav", {}},
      {"a list entry that is the input", with({"-outfile", "names.txt"}), "out.wav",
       "a.wav\nrec-001.wav\n", "rec-001.wav", {}},
      {"a list entry linked to the input", with({"-outfile", "names.txt"}), "out.wav",
       "a.wav\nlink.wav\n", "link.wav", {}},
      {"a list entry given twice", with({"-outfile", "names.txt"}), "out.wav",
       "a.wav\nb.wav\n./a.wav\n", "./a.wav", {}},
      {"a list entry that a later piece is numbered", with({"-outfile", "names.txt"}), "out.wav",
       "a.wav\nout-003.wav\n", "out-003.wav", {}},
      {"a piece named like the mixing file", with({"-mixfile", "1", "1", "m-002.wav"}), "m.wav", "",
       "m-002.wav", {}},
      // Only on disk: the link is found when its piece is about to be made.
      {"a numbered piece linked to the input", split, "p.wav", "", "p-002.wav",
       {"p-000.wav", "p-001.wav"}},
  };
  for (const Collision& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string input = Take(1);
    dir.Write("rec-001.wav", input);
    dir.Write("m-002.wav", Take(2));
    ASSERT_EQ(symlink("rec-001.wav", dir.File("link.wav").c_str()), 0);
    ASSERT_EQ(symlink("rec-001.wav", dir.File("p-002.wav").c_str()), 0);
    if (!c.names.empty()) dir.Write("names.txt", c.names);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-del", "rec-001.wav", c.out});
    RunResult r = RunSondrix(dir, args);
    EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
    EXPECT_TRUE(EndsWith(r, "ファイル " + c.refused + " を作成出来ません\n")) << FromCp932(r.err);
    EXPECT_FALSE(Contains(r, kFinished));
    EXPECT_TRUE(dir.Read("rec-001.wav") == input) << "rec-001.wav" << " changed";
    EXPECT_TRUE(dir.Read("m-002.wav") == Take(2)) << "m-002.wav" << " changed";
    // Refused up front, nothing was written; found on the way, the pieces
    // before it are complete.
    for (const char* name : {"a.wav", "b.wav", "rec-000.wav", "out-000.wav", "m-000.wav", "p-000.wav"}) {
      const bool written = std::find(c.pieces.begin(), c.pieces.end(), name) != c.pieces.end();
      EXPECT_EQ(dir.Exists(name), written) << name;
    }
    for (const std::string& piece : c.pieces) {
      EXPECT_EQ(ParseWav(dir.Read(piece)).data.size(), 8820u) << piece;
    }
  }
}

// A pipe command given the output's name through %a writes that file.
TEST(OutputGuard, PipeCommandIsNeverGivenTheInputsName) {
  SONDRIX_SKIP_UNDER_WRAPPER("the child is a POSIX program (tee), which a Windows program under wine cannot start");
  TempDir dir;
  const std::string input = Take(3);
  dir.Write("rec-001.wav", input);
  struct Case {
    const char* options;
    const char* out;
  };
  for (const Case& c : {Case{"-nsat", "./rec-001.wav"}, Case{"-vol 0.5", "./rec-001.wav"},
                        Case{"-vol 0.5 -split 0:0:0.05", "./rec.wav"}}) {
    SCOPED_TRACE(c.options);
    std::vector<std::string> args = Words(c.options);
    args.insert(args.end(), {"-del", "-pipeout", "tee %a", "rec-001.wav", c.out});
    RunResult r = RunSondrix(dir, args);
    EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
    EXPECT_TRUE(EndsWith(r, "ファイル ./rec-001.wav を作成出来ません\n")) << FromCp932(r.err);
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(dir.Read("rec-001.wav") == input) << "rec-001.wav" << " changed";
    EXPECT_FALSE(dir.Exists("rec-000.wav"));
  }
}

// Input and output of one name: the input becomes its backup in one rename.
// Two runs on the same name at once may fail, but the audio always survives
// under one of the names.
TEST(OutputGuard, RacingSameNameRunsLeaveTheAudio) {
  SONDRIX_SKIP_UNDER_WRAPPER("the two runs are started as POSIX processes");
  TempDir dir;
  const std::string input = Take(4);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    unlink(dir.File("take.bkp").c_str());
    dir.Write("take.wav", input);
    const std::vector<std::string> args = {"-silent", "-lpf", "3000", "take.wav", "take.wav"};
    const pid_t a = StartSondrix(args, -1, -1, -1, {.cwd = dir.path()});
    const pid_t b = StartSondrix(args, -1, -1, -1, {.cwd = dir.path()});
    int status = 0;
    waitpid(a, &status, 0);
    waitpid(b, &status, 0);
    bool kept = false;
    for (const char* name : {"take.wav", "take.bkp"}) {
      const ParsedWav w = ParseWav(dir.Read(name));
      kept = kept || (w.ok && w.data.size() == 35280u);
    }
    EXPECT_TRUE(kept) << "neither take.wav nor take.bkp holds the take";
  }
}

// An input that is its backup under another name would lose its last name in
// the move (and the output would then truncate it).
TEST(OutputGuard, InputThatIsItsOwnBackupIsRefusedBeforeAnythingMoves) {
  TempDir dir;
  const std::string input = Take(5);
  for (const char* kind : {"symbolic link", "hard link"}) {
    SCOPED_TRACE(kind);
    unlink(dir.File("take.wav").c_str());
    dir.Write("take.bkp", input);
    const int linked = kind[0] == 's' ? symlink("take.bkp", dir.File("take.wav").c_str())
                                      : link(dir.File("take.bkp").c_str(), dir.File("take.wav").c_str());
    ASSERT_EQ(linked, 0);
    RunResult r = RunSondrix(dir, {"-lpf", "3000", "-del", "take.wav", "take.wav"});
    EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
    EXPECT_TRUE(EndsWith(r, "\n入力ファイル名と出力ファイル名が同じです。\nファイル名の変更に失敗しました。\n"))
        << FromCp932(r.err);
    EXPECT_TRUE(dir.Read("take.bkp") == input) << "take.bkp" << " changed";
    EXPECT_TRUE(dir.Read("take.wav") == input) << "take.wav" << " changed";
  }
}

}  // namespace
}  // namespace sondrix::test
