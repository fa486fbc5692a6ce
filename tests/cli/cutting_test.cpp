// Cut options end to end: the output holds exactly the chosen ranges of the
// input, joined in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// 3 seconds of 8000 Hz mono 16-bit; frame i holds i - 12000, so every frame
// is recognisable and its phase inversion exact.
constexpr int kFrames = 24000;

std::vector<int16_t> Input() {
  std::vector<int16_t> v(kFrames);
  for (int i = 0; i < kFrames; ++i) v[i] = static_cast<int16_t>(i - 12000);
  return v;
}

// The inverted frames [from, to) of each range, joined.
std::string Expected(const std::vector<std::pair<int, int>>& ranges) {
  std::vector<int16_t> out;
  for (auto [from, to] : ranges)
    for (int i = from; i < to; ++i) out.push_back(static_cast<int16_t>(12000 - i));
  return Pcm16(out);
}

TEST(CuttingCli, OutputHoldsTheChosenRanges) {
  struct Case {
    std::vector<std::string> cut;
    std::vector<std::pair<int, int>> frames;
  };
  const std::vector<Case> cases = {
      {{}, {{0, kFrames}}},
      {{"-cut", "1", "2"}, {{8000, 16000}}},
      {{"-cut", "0:0:1", "0:0:2"}, {{8000, 16000}}},
      {{"-cut", "0", "0"}, {{0, kFrames}}},
      {{"-cuttail", "0.5", "1"}, {{4000, 16000}}},
      {{"-cutm", "2", "0.5", "1", "2", "2.5"}, {{4000, 8000}, {16000, 20000}}},
      {{"-cutm", "2", "1", "2", "2", "3"}, {{8000, 16000}, {16000, 24000}}},
      // Byte positions count from the start of the file, header included,
      // and are rounded down to whole frames.
      {{"-cutb", "1001", "4001"}, {{478, 2478}}},
      {{"-cutb", "0", "0"}, {{0, kFrames}}},
      {{"-cutmb", "2", "44", "400", "444", "400"}, {{0, 400}}},
      {{"-cutm", "0"}, {}},
  };
  TempDir dir;
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(Input())));
  for (const Case& c : cases) {
    std::vector<std::string> args = c.cut;
    SCOPED_TRACE(args.empty() ? "no cut" : args[0] + " " + args[1]);
    args.insert(args.end(), {"-phinv", "in.wav", "out.wav"});
    RunResult r = RunSondrix(dir, args);
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    ParsedWav out = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.data, Expected(c.frames));
    EXPECT_EQ(out.data_size, out.data.size());
  }
}

// A stream cannot be positioned: the cut is ignored and nothing about blocks
// is printed.
TEST(CuttingCli, StdinIgnoresTheCut) {
  TempDir dir;
  const std::string in = BuildWav({.channels = 1, .rate = 8000}, Pcm16(Input()));
  RunResult r = RunSondrix(dir, {"-cut", "1", "2", "-phinv", "-", "out.wav"}, {.stdin_data = in});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_EQ(ParseWav(dir.Read("out.wav")).data, Expected({{0, kFrames}}));
  EXPECT_EQ(r.err.find("[block 1]\n"), std::string::npos) << FromCp932(r.err);
}

TEST(CuttingCli, Refusals) {
  struct Case {
    std::vector<std::string> cut;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-cuttail", "0", "4"}, "-cuttail オプションで再生時間よりも大きい値が指定されています\n"},
      {{"-cut", "2", "1"}, "コピー開始位置は終了位置より早くして下さい\n"},
      {{"-cutm", "2", "1", "2", "1.5", "3"}, "コピー開始位置は前のプロックの終了位置より遅くして下さい\n"},
      {{"-cutm", "2", "0", "0", "1", "2"}, "コピー開始位置が前のプロックと重なっています\n"},
      {{"-cut", "2", "3.5"}, "コピーサイズがファイルサイズを越えています\n"},
      // A size that wraps past 32 bits must not fit the file again.
      {{"-cut", "0", "536870.912"}, "コピーサイズがファイルサイズを越えています\n"},
  };
  TempDir dir;
  const std::string in = BuildWav({.channels = 1, .rate = 8000}, Pcm16(Input()));
  dir.Write("in.wav", in);
  for (const Case& c : cases) {
    std::vector<std::string> args = c.cut;
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
    args.insert(args.end(), {"-phinv", "in.wav", "out.wav"});
    RunResult r = RunSondrix(dir, args);
    EXPECT_EQ(r.exit_status, 1);
    const std::string want = Cp932(c.message);
    EXPECT_TRUE(r.err.size() >= want.size() &&
                r.err.compare(r.err.size() - want.size(), want.size(), want) == 0)
        << FromCp932(r.err);
    EXPECT_FALSE(dir.Exists("out.wav"));
  }
  EXPECT_EQ(dir.Read("in.wav"), in);
}

}  // namespace
}  // namespace sondrix::test
