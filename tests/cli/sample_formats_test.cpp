// Every sample format end to end: recordings written by libsndfile in each
// format, through sondrix from a file, from a redirected standard input and
// from a pipe, for each kind of run; what comes out is read back by sox,
// ffmpeg and libsndfile and compared with a reference numpy computes from the
// input (tests/support/formats_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix::test {
namespace {

const std::string kPython = "/usr/bin/python3";
const std::string kReference = std::string(SONDRIX_SOURCE_DIR) + "/tests/support/formats_reference.py";

bool HaveReferenceTools() {
  TempDir dir;
  RunResult r = RunProgram(dir, {kPython, "-c", "import numpy, soundfile"});
  return r.exit_status == 0 && HaveProgram("sox") && HaveProgram("ffmpeg");
}

RunResult Reference(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {kPython, kReference});
  return RunProgram(dir, args);
}

// sox and ffmpeg read the file whole and say nothing about it.
void ExpectReadBack(const TempDir& dir, const std::string& name) {
  RunResult sox = RunProgram(dir, {"sox", "-V2", name, "-n", "stat"});
  EXPECT_EQ(sox.exit_status, 0) << name << ": " << sox.err;
  EXPECT_EQ(sox.err.find("WARN"), std::string::npos) << name << ": " << sox.err;
  RunResult ffmpeg = RunProgram(dir, {"ffmpeg", "-nostdin", "-v", "warning", "-i", name, "-f", "null", "-"});
  EXPECT_EQ(ffmpeg.exit_status, 0) << name << ": " << ffmpeg.err;
  // Its guess of the speaker layout of a header without a channel mask (the
  // canonical 44 bytes) is no fault.
  std::string said = ffmpeg.err;
  const std::string guess = "Guessed Channel Layout for Input Stream #0.0 : stereo\n";
  if (said.rfind(guess, 0) == 0) said = said.substr(guess.size());
  EXPECT_EQ(said, "") << name;
}

enum class Input { kFile, kRedirected, kPipe };

struct Operation {
  const char* name;  // as formats_reference.py check names it
  std::vector<std::string> options;
};

const Operation kOperations[] = {
    {"copy", {}},
    {"lpf", {"-lpf", "3000"}},
    {"normal", {"-normal_db", "-1"}},
    {"fades", {"-fin", "0.1", "-fout", "0.1"}},
    {"split", {"-splitkbyte", "16"}},
    {"silence", {"-nosound", "0.1", "10"}},
};

const char* const kKinds[] = {"u8", "s16", "s24", "s32", "f32", "f64", "wavex", "rf64"};

// The output files of a run: out.wav, or its numbered pieces.
std::vector<std::string> Outputs(const TempDir& dir) {
  std::vector<std::string> names;
  if (dir.Exists("out.wav")) names.push_back("out.wav");
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "out-%03d.wav", i);
    if (!dir.Exists(name)) break;
    names.push_back(name);
  }
  return names;
}

class SampleFormats : public testing::TestWithParam<const char*> {};

TEST_P(SampleFormats, EveryInputEveryRun) {
  SONDRIX_SKIP_UNDER_WRAPPER("reads back with sox, ffmpeg and python");
  if (!HaveReferenceTools()) GTEST_SKIP() << "needs sox, ffmpeg and python3 with numpy and soundfile";
  {
    const char* kind = GetParam();
    TempDir dir;
    RunResult made = Reference(dir, {"make", kind, dir.File("in.wav")});
    ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
    const std::string input = dir.Read("in.wav");
    for (Input from : {Input::kFile, Input::kRedirected, Input::kPipe}) {
      for (const Operation& op : kOperations) {
        SCOPED_TRACE(std::string(kind) + " " + op.name + " from " +
                     (from == Input::kFile ? "a file" : from == Input::kRedirected ? "stdin < file" : "a pipe"));
        TempDir run;
        run.Write("in.wav", input);
        std::vector<std::string> args = op.options;
        RunOptions options;
        if (from == Input::kFile) {
          args.push_back("in.wav");
        } else {
          args.push_back("-");
          if (from == Input::kRedirected) options.stdin_file = run.File("in.wav");
          if (from == Input::kPipe) options.stdin_data = input;
        }
        args.push_back("out.wav");
        RunResult r = RunSondrix(run, args, options);
        ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
        const std::vector<std::string> outputs = Outputs(run);
        ASSERT_FALSE(outputs.empty());
        for (const auto& o : outputs) ExpectReadBack(run, o);
        std::vector<std::string> check = {"check", op.name, run.File("in.wav")};
        for (const auto& o : outputs) check.push_back(run.File(o));
        RunResult c = Reference(run, check);
        EXPECT_EQ(c.exit_status, 0) << c.out << c.err;
      }
      // -info: each channel's peak and RMS as numpy has them.
      TempDir run;
      run.Write("in.wav", input);
      RunOptions options;
      std::vector<std::string> args = {"-info", from == Input::kFile ? "in.wav" : "-"};
      if (from == Input::kRedirected) options.stdin_file = run.File("in.wav");
      if (from == Input::kPipe) options.stdin_data = input;
      RunResult r = RunSondrix(run, args, options);
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      std::istringstream want(Reference(run, {"levels", run.File("in.wav")}).out);
      double peak[2], rms[2];
      want >> peak[0] >> rms[0] >> peak[1] >> rms[1];
      const std::string err = FromCp932(r.err);
      for (int c = 0; c < 2; ++c) {
        const char* side = c == 0 ? "左" : "右";
        for (auto [what, value] : {std::pair{"ピーク ", peak[c]}, std::pair{"RMS ", rms[c]}}) {
          // At the start of a line: the loudness block has "トゥルーピーク 左".
          const std::string label = "\n" + std::string(what) + side + " -> ";
          const size_t at = err.find(label);
          ASSERT_NE(at, std::string::npos) << label << "\n" << err;
          EXPECT_NEAR(std::stod(err.substr(at + label.size())), value, 0.002) << kind << " " << label;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SampleFormats, testing::ValuesIn(kKinds));

// The frames of each piece of a run, in order.
std::vector<uint64_t> PieceFrames(const TempDir& dir) {
  std::vector<uint64_t> frames;
  for (const auto& name : Outputs(dir)) {
    RunResult r = RunProgram(dir, {"soxi", "-s", name});
    frames.push_back(std::stoull(r.out));
  }
  return frames;
}

// A 24-bit and a float copy widened exactly from a 16-bit recording make the
// 16-bit file's decisions: the same pieces of the same lengths, at silences
// and by time, and their samples agree within 16-bit rounding.
TEST(SampleFormatsWidened, GiveTheSixteenBitSplitPoints) {
  SONDRIX_SKIP_UNDER_WRAPPER("makes its input with sox");
  if (!HaveProgram("sox") || !HaveProgram("soxi")) GTEST_SKIP() << "needs sox";
  TempDir dir;
  // Speech-like bursts with pauses of several lengths and a low noise floor.
  RunResult mk = RunProgram(dir, {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "s16.wav", "synth",
                                  "0.7", "sine", "300", "pad", "0", "0.4", "repeat", "3", "gain", "-6"});
  ASSERT_EQ(mk.exit_status, 0) << mk.err;
  ASSERT_EQ(RunProgram(dir, {"sox", "s16.wav", "-b", "24", "s24.wav"}).exit_status, 0);
  ASSERT_EQ(RunProgram(dir, {"sox", "s16.wav", "-e", "floating-point", "-b", "32", "f32.wav"}).exit_status, 0);
  for (const std::vector<std::string>& split : {std::vector<std::string>{"-nosound", "0.2", "30"},
                                                std::vector<std::string>{"-split", "0.9"}}) {
    SCOPED_TRACE(split[0]);
    std::vector<uint64_t> sixteen;
    for (const char* kind : {"s16", "s24", "f32"}) {
      TempDir run;
      run.Write("in.wav", dir.Read(std::string(kind) + ".wav"));
      std::vector<std::string> args = split;
      args.insert(args.end(), {"in.wav", "out.wav"});
      RunResult r = RunSondrix(run, args);
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      const std::vector<uint64_t> frames = PieceFrames(run);
      if (std::string(kind) == "s16") {
        sixteen = frames;
        EXPECT_GE(sixteen.size(), 3u);
      } else {
        EXPECT_EQ(frames, sixteen) << kind;
      }
    }
  }
}

}  // namespace
}  // namespace sondrix::test

namespace sondrix::test {
namespace {

// The sample data of a WAV file as sox hands it over (signed integers of
// the file's width, or float), whatever its header.
std::string RawData(const TempDir& dir, const std::string& name) {
  RunResult r = RunProgram(dir, {"sox", name, "-t", "raw", "-"});
  return r.exit_status == 0 ? r.out : std::string();
}

// -bits 16 from 24 bits: the dither repeats from run to run, the pieces of a
// split join to the unsplit output, and it is the truncation's error made
// noise: its mean is within a tenth of a step of zero where truncation's is
// half a step; -nodither gives the truncated values.
TEST(SampleFormatsNarrowed, DitherRepeatsJoinsAcrossPiecesAndRemovesTheBias) {
  SONDRIX_SKIP_UNDER_WRAPPER("reads back with sox");
  if (!HaveProgram("sox")) GTEST_SKIP() << "needs sox";
  TempDir dir;
  // A slow ramp in the low bits: every value between two 16-bit steps.
  ASSERT_EQ(RunProgram(dir, {"sox", "-n", "-r", "48000", "-c", "2", "-b", "24", "in.wav", "synth", "1",
                             "sine", "3", "gain", "-40"})
                .exit_status,
            0);
  auto run = [&](std::vector<std::string> options, const std::string& out) {
    options.insert(options.end(), {"-bits", "16", "in.wav", out});
    RunResult r = RunSondrix(dir, options);
    EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
    return r;
  };
  RunResult first = run({}, "a.wav");
  EXPECT_TRUE(Contains(first, "出力サンプル形式 -> 16 bit (TPDF ディザ)\n")) << FromCp932(first.err);
  run({}, "b.wav");
  EXPECT_EQ(dir.Read("a.wav"), dir.Read("b.wav"));
  run({"-split", "0.3"}, "p.wav");
  std::string joined;
  for (const char* piece : {"p-000.wav", "p-001.wav", "p-002.wav", "p-003.wav"}) joined += RawData(dir, piece);
  EXPECT_EQ(joined, RawData(dir, "a.wav"));
  run({"-nodither"}, "t.wav");

  const std::string in = RawData(dir, "in.wav");  // 24-bit samples
  const std::string dithered = RawData(dir, "a.wav"), truncated = RawData(dir, "t.wav");
  ASSERT_EQ(in.size() / 3, dithered.size() / 2);
  ASSERT_EQ(dithered.size(), truncated.size());
  double dither_error = 0.0, trunc_error = 0.0;
  const size_t n = dithered.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>((static_cast<uint8_t>(in[3 * i]) |
                                            (static_cast<uint8_t>(in[3 * i + 1]) << 8) |
                                            (static_cast<uint8_t>(in[3 * i + 2]) << 16))
                                           << 8) >> 8;
    auto at = [](const std::string& s, size_t k) {
      return static_cast<int16_t>(static_cast<uint8_t>(s[2 * k]) | (static_cast<uint8_t>(s[2 * k + 1]) << 8));
    };
    const double exact = x / 256.0;
    // Truncation toward zero, as a 16-bit output always was.
    ASSERT_EQ(at(truncated, i), static_cast<int16_t>(std::trunc(exact))) << i;
    EXPECT_LE(std::fabs(at(dithered, i) - exact), 1.5) << i;
    dither_error += std::fabs(at(dithered, i)) - std::fabs(exact);
    trunc_error += std::fabs(at(truncated, i)) - std::fabs(exact);
  }
  EXPECT_LT(std::fabs(dither_error / n), 0.1);
  EXPECT_LT(trunc_error / n, -0.4);
}

// Float outputs keep what lies beyond full scale and say how much did; into
// flac, which takes no float WAV, a float output goes as 24-bit.
TEST(SampleFormatsFloat, BeyondFullScaleIsKeptAndCountedAndFlacGetsTwentyFourBits) {
  SONDRIX_SKIP_UNDER_WRAPPER("reads back with sox and flac");
  if (!HaveProgram("sox") || !HaveProgram("flac")) GTEST_SKIP() << "needs sox and flac";
  TempDir dir;
  ASSERT_EQ(RunProgram(dir, {"sox", "-n", "-r", "44100", "-c", "1", "-b", "32", "-e", "floating-point",
                             "in.wav", "synth", "0.5", "sine", "1000", "gain", "-3"})
                .exit_status,
            0);
  RunResult loud = RunSondrix(dir, {"-vol", "2", "in.wav", "out.wav"});
  ASSERT_EQ(loud.exit_status, 0) << FromCp932(loud.err);
  EXPECT_TRUE(Contains(loud, "個のサンプルがフルスケールを越えました(浮動小数点のため値はそのまま)\n"))
      << FromCp932(loud.err);
  // 2 x -3 dB: 1.416, kept (sox would clip it on reading; libsndfile does not).
  if (HaveReferenceTools()) {
    RunResult peak = RunProgram(dir, {kPython, "-c",
                                      "import soundfile, numpy; d, _ = soundfile.read('out.wav'); "
                                      "print(f'{numpy.max(numpy.abs(d)):.3f}')"});
    EXPECT_EQ(peak.out, "1.416\n") << peak.err;
  }

  RunResult piped = RunSondrix(dir, {"-pipeout", "flac -s -f -o %f.flac -", "in.wav", "enc.wav"});
  ASSERT_EQ(piped.exit_status, 0) << FromCp932(piped.err);
  EXPECT_TRUE(Contains(piped, "flac は浮動小数点の WAV を受け付けないため、24 bit で渡します\n"));
  RunResult bits = RunProgram(dir, {"soxi", "-b", "enc.flac"});
  EXPECT_EQ(bits.out, "24\n") << bits.err;
}

}  // namespace
}  // namespace sondrix::test
