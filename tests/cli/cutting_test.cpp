// Cut options end to end: the output holds exactly the chosen ranges of the
// input, joined in order.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/noise.h"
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

// Frames of 3 and 6 bytes (24-bit mono and stereo): a cut by bytes, by time,
// and a data chunk that ends inside its last frame all keep whole frames,
// as many as the range holds.
TEST(CuttingCli, FramesOfThreeAndSixBytesAreKeptWhole) {
  struct Case {
    uint16_t channels;
    std::vector<std::string> cut;
    int first, frames;  // the frames of the output, from the input's frame first
  };
  // 8002 whole frames: 24006 and 48012 bytes, which a mask of low bits cuts short.
  constexpr int kRate = 8000, kTotal = 8003;
  const Case cases[] = {
      {1, {}, 0, kTotal},
      {2, {}, 0, kTotal},
      {1, {"-cutb", "1001", "4001"}, 319, 1333},  // (1001-44)/3 frames in
      {2, {"-cutb", "1001", "4001"}, 159, 666},
      {2, {"-cut", "0.25", "0.5"}, 2000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channel(s) " + (c.cut.empty() ? "" : c.cut[0]));
    const int align = 3 * c.channels;
    std::string data;
    for (int i = 0; i < kTotal * c.channels; ++i) {
      const uint32_t v = static_cast<uint32_t>(i * 97 - 300000) & 0xFFFFFFu;
      data += {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16)};
    }
    TempDir dir;
    // One byte past the data's end is missing: the last frame is incomplete.
    std::string cut_short = data;
    cut_short.pop_back();
    dir.Write("in.wav", BuildWav({.channels = c.channels, .rate = kRate, .bits = 24,
                                  .data_size = static_cast<int64_t>(data.size())},
                                 cut_short));
    std::vector<std::string> args = c.cut;
    args.insert(args.end(), {"in.wav", "out.wav"});
    RunResult r = RunSondrix(dir, args);
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    ParsedWav out = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(out.ok) << out.error;
    const int frames = c.first + c.frames < kTotal ? c.frames : kTotal - 1 - c.first;
    ASSERT_EQ(out.data.size() % align, 0u);
    EXPECT_EQ(out.data.size() / align, static_cast<size_t>(frames));
    // The first frame written is the input's frame first.
    EXPECT_EQ(data.find(out.data.substr(0, align)) / align, static_cast<size_t>(c.first));
    EXPECT_TRUE(out.data == data.substr(static_cast<size_t>(c.first) * align,
                                        static_cast<size_t>(frames) * align));
  }
}

// Each block is flushed to its end before the next begins, so the look-ahead
// stages take every block as a run of its own: the output is that of the
// blocks cut out beforehand and converted one by one.
TEST(CuttingCli, LookAheadStagesTakeEachBlockAfresh) {
  const std::vector<double> noise = Noise(20000, 3000.0, 11);
  std::vector<int16_t> x(noise.size());
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<int16_t>(noise[i] + 2000.0 * std::sin(0.05 * static_cast<double>(i)));
  const std::pair<int, int> blocks[2] = {{1000, 7123}, {9000, 15500}};
  TempDir dir;
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(x)));
  std::vector<std::string> cut = {"-cutmb", "2"};
  for (int b = 0; b < 2; ++b) {
    const auto [from, to] = blocks[b];
    dir.Write("block" + std::to_string(b) + ".wav",
              BuildWav({.channels = 1, .rate = 8000},
                       Pcm16(std::vector<int16_t>(x.begin() + from, x.begin() + to))));
    cut.push_back(std::to_string(44 + 2 * from));
    cut.push_back(std::to_string(2 * (to - from)));
  }
  for (const std::string stages : {"-mdct 0.1 10 -mdctln 256", "-mdct 0.1 10 -mdctln 256 -lpf 3000",
                                   "-eq 3 5 -5 3 -lpf 3000"}) {
    for (const std::string buf : {"4", "16"}) {
      const std::string options = "-silent -buf " + buf + " " + stages;
      SCOPED_TRACE(options);
      std::string expected;
      for (int b = 0; b < 2; ++b) {
        RunResult r = RunWith(dir, options, "block" + std::to_string(b) + ".wav", "part.wav");
        ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
        expected += ParseWav(dir.Read("part.wav")).data;
      }
      std::vector<std::string> args = Words(options);
      args.insert(args.end(), cut.begin(), cut.end());
      args.insert(args.end(), {"in.wav", "out.wav"});
      RunResult r = RunSondrix(dir, args);
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      EXPECT_EQ(ParseWav(dir.Read("out.wav")).data, expected);
    }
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

// Positions past 2 GiB (and past 3 GiB) in a sparse 3 GiB file: both engines
// read the blocks from there, not from a position cut to 31 bits.
TEST(CuttingCli, BlocksBeyondTwoGigabytes) {
  constexpr uint64_t kData = 0xC0000000u;  // 3 GiB of 16-bit stereo
  constexpr uint64_t kStarts[2] = {2400000044u, 3221000044u};
  constexpr size_t kBlock = 4000;
  TempDir dir;
  const std::string path = dir.File("big.wav");
  std::string expected[2];  // plain, inverted
  {
    std::fstream f(path, std::ios::out | std::ios::binary);
    f << BuildWav({.data_size = static_cast<int64_t>(kData)}, "");
    for (int b = 0; b < 2; ++b) {
      std::vector<int16_t> v(kBlock / 2), inv(kBlock / 2);
      for (size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<int16_t>((b + 1) * 1000 + static_cast<int>(i));
        inv[i] = static_cast<int16_t>(-v[i]);
      }
      f.seekp(static_cast<std::streamoff>(kStarts[b]));
      f << Pcm16(v);
      expected[0] += Pcm16(v);
      expected[1] += Pcm16(inv);
    }
  }
  std::filesystem::resize_file(path, 44 + kData);
  for (bool filter : {false, true}) {
    SCOPED_TRACE(filter ? "filter engine" : "copy engine");
    std::vector<std::string> args = {"-silent", "-cutmb", "2", std::to_string(kStarts[0]),
                                     std::to_string(kBlock), std::to_string(kStarts[1]),
                                     std::to_string(kBlock)};
    if (filter) args.push_back("-phinv");
    args.insert(args.end(), {"big.wav", "out.wav"});
    RunResult r = RunSondrix(dir, args);
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    ParsedWav out = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.data, expected[filter]);
  }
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
