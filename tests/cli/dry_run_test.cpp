// The dry run: the pieces it lists are the pieces the real run writes, for
// every kind of split, and it writes, moves, deletes and starts nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

constexpr uint32_t kRate = 8000;

// Passages of a square tone between pauses of digital silence (stereo).
std::string Recording() { return ThreeSoundsWithPauses(kRate, 2); }

struct Listed {
  std::string name, start, end, length, ended_by;
};

// The lines of the list at the end of a dry run's report.
std::vector<Listed> ListedPieces(const std::string& err) {
  std::vector<Listed> pieces;
  const size_t at = err.find("dry run: the run would make");
  if (at == std::string::npos) return pieces;
  // "[nnn] name start end length what-ended-it", one piece a line.
  std::istringstream list(err.substr(at));
  for (std::string text; std::getline(list, text);) {
    if (text.size() < 6 || text[0] != '[' || text[4] != ']' || text[5] != ' ') continue;
    if (!std::isdigit(static_cast<unsigned char>(text[1])) ||
        !std::isdigit(static_cast<unsigned char>(text[2])) ||
        !std::isdigit(static_cast<unsigned char>(text[3])))
      continue;
    std::istringstream words(text.substr(6));
    Listed p;
    if (!(words >> p.name >> p.start >> p.end >> p.length)) continue;
    std::getline(words >> std::ws, p.ended_by);
    if (!p.ended_by.empty()) pieces.push_back(p);
  }
  return pieces;
}

// h:mm:ss.mmm of frames at the test's rate, to the nearest millisecond.
std::string Clock(uint64_t frames) {
  const uint64_t ms = (frames * 1000 + kRate / 2) / kRate;
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u:%02u.%03u", static_cast<unsigned>(ms / 3600000),
                static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                static_cast<unsigned>(ms % 1000));
  return text;
}

std::set<std::string> Files(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.insert(e.path().filename().string());
  }
  return names;
}

const RunOptions kEnglish = {.env = kEnglishEnv};

TEST(DryRunCli, ListsExactlyThePiecesTheRealRunWritesForEverySplitKind) {
  TempDir dir;
  dir.Write("in.wav", Recording());
  struct Case {
    std::string options;
    bool pipe;
  };
  const Case cases[] = {
      {"-splitkbyte 20", false},
      {"-split 1.5", false},
      {"-split2 3 0.7 1.3 2.2", false},
      {"-splitbm 3 10000 30004 7000", false},
      {"-nosound 0.5 -40dB", false},
      {"-nosound_detail 0 0.5 300 300", false},
      {"-nosound 0.5 300 -split 2", false},
      {"-headcut2 300", false},
      {"-nosound 0.5 300", true},
      {"-split 2", true},
  };
  for (const Case& c : cases) {
    // The pipe child is a POSIX shell line.
    if (c.pipe && UnderWrapper()) continue;
    SCOPED_TRACE(c.options + (c.pipe ? " into a pipe" : ""));
    // The pipe child here is a POSIX shell line, which the Windows build
    // under wine cannot start.
    if (c.pipe && UnderWrapper()) continue;
    std::vector<std::string> args = Words("-nv -buf 4 " + c.options);
    if (c.pipe) args.insert(args.end(), {"-pipeout", "sh -c \"cat > '%a'\""});
    args.insert(args.end(), {"in.wav", "out.wav"});
    std::vector<std::string> dry_args = args;
    dry_args.insert(dry_args.begin(), "-dryrun");
    const std::set<std::string> before = Files(dir);
    const RunResult dry = RunSondrix(dir, dry_args, kEnglish);
    ASSERT_EQ(dry.exit_status, 0) << dry.err;
    EXPECT_EQ(Files(dir), before) << "a dry run writes nothing";
    const std::vector<Listed> listed = ListedPieces(dry.err);
    ASSERT_FALSE(listed.empty()) << dry.err;

    const RunResult real = RunSondrix(dir, args, kEnglish);
    ASSERT_EQ(real.exit_status, 0) << real.err;
    size_t kept = 0;
    for (size_t i = 0; i < listed.size(); ++i) {
      const Listed& p = listed[i];
      SCOPED_TRACE(p.name);
      if (!c.pipe && i > 0) {
        EXPECT_EQ(p.start, listed[i - 1].end) << "pieces follow on";
      }
      if (p.ended_by == "silence only, not kept") {
        EXPECT_FALSE(dir.Exists(p.name));
        continue;
      }
      ++kept;
      ASSERT_TRUE(dir.Exists(p.name)) << real.err;
      const std::string bytes = dir.Read(p.name);
      ASSERT_GE(bytes.size(), 44u);
      EXPECT_EQ(p.length, Clock((bytes.size() - 44) / 4));
      std::remove(dir.File(p.name).c_str());
    }
    const std::set<std::string> after = Files(dir);
    EXPECT_EQ(after, before) << "the real run wrote a piece the dry run did not list";
    EXPECT_GE(kept, 1u);
    for (const std::string& name : after) {
      if (before.count(name) == 0) {
        std::remove(dir.File(name).c_str());
      }
    }
  }
}

TEST(DryRunCli, TellsWhatEndedEachPiece) {
  TempDir dir;
  dir.Write("in.wav", Recording());
  struct Case {
    std::string options;
    std::vector<std::string> ended_by;
  };
  // 8.85 s: the pauses of 1.2 and 2.5 s split at 0.5 s, the one of 0.7 s too;
  // the last piece is the tail of silence.
  const Case cases[] = {
      {"-nosound 0.5 300",
       {"silence", "silence", "silence", "silence only, not kept"}},
      // Quiet, the list still shows: it is what the run is for.
      {"-q -nosound 0.5 300",
       {"silence", "silence", "silence", "silence only, not kept"}},
      {"-split 4", {"time", "time", "end of input"}},
      {"-splitkbyte 100", {"size", "size", "end of input"}},
      {"-split3 2 3 6", {"list", "list", "end of input"}},
      {"-headcut2 300", {"end of input"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = Words("-dryrun -nv " + c.options);
    args.insert(args.end(), {"in.wav", "out.wav"});
    const RunResult r = RunSondrix(dir, args, kEnglish);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> got;
    for (const Listed& p : ListedPieces(r.err)) got.push_back(p.ended_by);
    EXPECT_EQ(got, c.ended_by) << c.options << "\n" << r.err;
  }
}

TEST(DryRunCli, MovesDeletesAndStartsNothing) {
  SONDRIX_SKIP_UNDER_WRAPPER("the commands are POSIX shell lines");
  TempDir dir;
  dir.Write("take.wav", Recording());
  const std::string input = dir.Read("take.wav");
  // The input named as the output, -del, a pipe command and a post-run
  // command that would leave a mark: none of it happens.
  const RunResult r =
      RunSondrix(dir, {"-dryrun", "-nv", "-del", "-nosound", "0.5", "300", "-pipeout",
                       "sh -c \"touch piped; cat > /dev/null\"", "-exec_nowin", "touch executed",
                       "take.wav", "take.wav"},
                 kEnglish);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(Files(dir), std::set<std::string>{"take.wav"}) << r.err;
  EXPECT_EQ(dir.Read("take.wav"), input);
  EXPECT_NE(r.err.find("dry run: the input file is not renamed"), std::string::npos) << r.err;
}

TEST(DryRunCli, IsRefusedWhereItCannotTellThePieces) {
  TempDir dir;
  dir.Write("in.wav", Recording());
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-dryrun", "-splitkbr", "10", "-pipeout", "cat", "in.wav", "out.wav"},
       "-splitkbr measures the encoder's real file"},
      {{"-dryrun", "-lpf", "1000", "in.wav", "out.wav"}, "give -dryrun together with a split"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunSondrix(dir, c.args, kEnglish);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Files(dir), std::set<std::string>{"in.wav"});
  }
}

}  // namespace
}  // namespace sondrix::test
