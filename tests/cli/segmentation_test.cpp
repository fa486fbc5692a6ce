// Splitting a whole run into pieces: by size and time, at silences, with the
// head cut, through pipes and encoders, and the recorder stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/stand_in_recorder.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

size_t Count(const RunResult& r, const std::string& utf8) {
  const std::string needle = Cp932(utf8);
  size_t n = 0;
  for (size_t at = r.err.find(needle); at != std::string::npos; at = r.err.find(needle, at + 1)) ++n;
  return n;
}

// Samples whose magnitude never falls below floor (no frame reads as
// silence) nor reaches full scale (no sample is clipped).
std::vector<int16_t> Noise(size_t samples, uint32_t seed, int floor = 16) {
  std::vector<int16_t> v(samples);
  for (size_t i = 0; i < samples; ++i) {
    seed = seed * 1664525u + 1013904223u;
    int16_t x = static_cast<int16_t>(seed >> 16);
    if (x > -floor && x < floor) x = static_cast<int16_t>(x < 0 ? x - floor : x + floor);
    if (x > 30000 || x < -30000) x = static_cast<int16_t>(x / 2);
    v[i] = x;
  }
  return v;
}

std::string Piece(const std::string& stem, int i, const std::string& ext) {
  char name[64];
  std::snprintf(name, sizeof name, "%s-%03d%s", stem.c_str(), i, ext.c_str());
  return name;
}

// The pieces stem-000.ext, stem-001.ext, ... that exist.
std::vector<std::string> Pieces(const TempDir& dir, const std::string& stem, const std::string& ext) {
  std::vector<std::string> names;
  while (dir.Exists(Piece(stem, static_cast<int>(names.size()), ext))) {
    names.push_back(Piece(stem, static_cast<int>(names.size()), ext));
  }
  return names;
}

// Data sizes of the pieces a run should make: piece i ends once it reaches
// target(i) bytes, at the last whole frame below it; the last piece holds the
// rest. An input that ends on a piece boundary makes no further piece.
std::vector<size_t> ExpectedPieces(size_t total, size_t align,
                                   const std::function<size_t(int)>& target) {
  std::vector<size_t> sizes;
  size_t left = total;
  for (int i = 0; left >= target(i); ++i) {
    const size_t piece = target(i) / align * align;
    sizes.push_back(piece);
    left -= piece;
  }
  if (left > 0 || sizes.empty()) sizes.push_back(left);
  return sizes;
}

// How each kind of output turns back into data bytes.
enum class Output { kFile, kShellPipe, kFlacPipe };

struct OutputKind {
  Output kind;
  const char* name;
  std::vector<std::string> options;
  std::string out_name, ext;
};

const std::vector<OutputKind>& OutputKinds() {
  static const std::vector<OutputKind> kinds = {
      {Output::kFile, "file", {}, "out.wav", ".wav"},
      // The child gets the stream header and the data through the pipe.
      {Output::kShellPipe, "sh pipe", {"-pipeout", "sh -c \"cat > '%a'\""}, "out.wav", ".wav"},
      {Output::kFlacPipe, "flac pipe", {"-pipeout", "flac -s -f -o %a -"}, "out.flac", ".flac"},
  };
  return kinds;
}

// The data bytes of one piece; fails the test when it is not a whole file.
std::string PieceData(const TempDir& dir, const OutputKind& out, const std::string& name) {
  if (out.kind == Output::kShellPipe) {
    const std::string bytes = dir.Read(name);
    EXPECT_GE(bytes.size(), 44u) << name;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF") << name;
    return bytes.size() < 44 ? std::string() : bytes.substr(44);
  }
  std::string wav_name = name;
  if (out.kind == Output::kFlacPipe) {
    wav_name = name + ".decoded.wav";
    const RunResult d = RunProgram(dir, {"flac", "-s", "-d", "-f", "-o", wav_name, name});
    EXPECT_EQ(d.exit_status, 0) << name << ": " << d.err;
  }
  const ParsedWav w = ParseWav(dir.Read(wav_name));
  EXPECT_TRUE(w.ok) << name << ": " << w.error;
  EXPECT_EQ(w.data_size, w.data.size()) << name << ": the header counts the piece's own data";
  EXPECT_EQ(w.riff_size, w.data_size + 36) << name;
  return w.data;
}

// Where two byte strings first differ, for a readable failure.
std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "differs at byte " + std::to_string(i) + " of " + std::to_string(want.size()) + " (got " +
         std::to_string(got.size()) + ")";
}

void RemovePieces(const TempDir& dir, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    std::remove(dir.File(n).c_str());
    std::remove(dir.File(n + ".decoded.wav").c_str());
  }
}

// Cuts a run into pieces and checks each piece's size and that together they
// are the run's whole output, byte for byte.
void ExpectPieces(const TempDir& dir, const std::vector<std::string>& args, const OutputKind& out,
                  const std::string& whole, const std::vector<size_t>& sizes,
                  const std::string& what) {
  RunResult r = RunSondrix(dir, args);
  ASSERT_EQ(r.exit_status, 0) << what << "\n" << FromCp932(r.err);
  const std::vector<std::string> names = Pieces(dir, "out", out.ext);
  ASSERT_EQ(names.size(), sizes.size()) << what << "\n" << FromCp932(r.err);
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string data = PieceData(dir, out, names[i]);
    EXPECT_EQ(data.size(), sizes[i]) << what << ": " << names[i];
    joined += data;
  }
  EXPECT_EQ(Difference(joined, whole), "") << what << ": the pieces are not the whole output";
  RemovePieces(dir, names);
}

TEST(SegmentationCli, SizeAndTimeSplitsLoseAndRepeatNothingForEveryOutputAndBlockSize) {
  if (!HaveProgram("flac")) GTEST_SKIP() << "flac is not installed";
  TempDir dir;
  // 44100 Hz 16-bit stereo: 3.3 s and a few frames, never a whole number of
  // blocks or pieces.
  const size_t frames = 145567;
  const std::string whole = Pcm16(Noise(2 * frames, 5));
  dir.Write("in.wav", BuildWav({}, whole));
  const double rate = 176400.0;  // output bytes per second
  auto seconds = [rate](std::vector<double> t) {
    return [rate, t](int i) {
      return static_cast<size_t>(static_cast<uint32_t>(rate * t[i < static_cast<int>(t.size()) ? i : t.size() - 1]));
    };
  };
  auto bytes = [](std::vector<size_t> b) {
    return [b](int i) { return b[i < static_cast<int>(b.size()) ? i : b.size() - 1]; };
  };
  struct Case {
    std::vector<std::string> options;
    std::function<size_t(int)> target;
  };
  const Case cases[] = {
      {{"-split", "1"}, seconds({1.0})},
      {{"-split2", "3", "0.5", "1.25", "0.7"}, seconds({0.5, 1.25, 0.7})},
      {{"-split3", "3", "0.5", "1.5", "2.25"}, seconds({0.5, 1.0, 0.75})},
      {{"-splitkbyte", "100"}, bytes({102400})},
      // Sizes inside a frame end at the frame below.
      {{"-splitbm", "3", "50000", "70001", "150002"}, bytes({50000, 70001, 150002})},
  };
  const char* const bufs[] = {"4", "64", "1024"};
  for (size_t ci = 0; ci < std::size(cases); ++ci) {
    const Case& c = cases[ci];
    const std::vector<size_t> sizes = ExpectedPieces(whole.size(), 4, c.target);
    auto run = [&](const OutputKind& out, const char* buf) {
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"-buf", buf});
      args.insert(args.end(), out.options.begin(), out.options.end());
      args.insert(args.end(), {"in.wav", out.out_name});
      ExpectPieces(dir, args, out, whole, sizes, c.options[0] + " " + out.name + " -buf " + buf);
    };
    for (const char* buf : bufs) run(OutputKinds()[0], buf);
    // Every pipe child is given half a second to end, so each split kind
    // goes through one of the pipes at one block size.
    // (The pipe children are POSIX programs, which a Windows build under a
    // wrapper cannot start.)
    if (!UnderWrapper()) run(OutputKinds()[1 + ci % 2], bufs[ci % 3]);
    // Standard input is read without regard to its length.
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-buf", bufs[(ci + 1) % 3], "stdin", "out.wav"});
    RunResult r = RunSondrix(dir, args, {.stdin_data = BuildWav({}, whole)});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    std::string joined;
    const std::vector<std::string> names = Pieces(dir, "out", ".wav");
    ASSERT_EQ(names.size(), sizes.size()) << c.options[0] << " from stdin";
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string data = PieceData(dir, OutputKinds()[0], names[i]);
      EXPECT_EQ(data.size(), sizes[i]) << c.options[0] << " from stdin: " << names[i];
      joined += data;
    }
    EXPECT_EQ(Difference(joined, whole), "") << c.options[0] << " from stdin";
    RemovePieces(dir, names);
  }
}

// A piece that spans the join of two cut blocks holds its size like any
// other, and the header of each piece a pipe gets announces that piece.
TEST(SegmentationCli, PiecesSpanTheJoinsOfCutBlocks) {
  TempDir dir;
  const std::string input = Pcm16(Noise(40000, 21));
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, input));
  // Frames 1000 to 9000 and 15000 to 26000: 16000 and 22000 bytes.
  const std::vector<std::string> cut = {"-cutmb", "2", "2044", "16000", "30044", "22000"};
  const std::string whole = input.substr(2000, 16000) + input.substr(30000, 22000);
  const std::vector<size_t> sizes = ExpectedPieces(whole.size(), 2, [](int) -> size_t { return 6144; });
  auto arguments = [&](const OutputKind& out, const char* buf) {
    std::vector<std::string> args = {"-silent", "-splitkbyte", "6", "-buf", buf};
    args.insert(args.end(), cut.begin(), cut.end());
    args.insert(args.end(), out.options.begin(), out.options.end());
    args.insert(args.end(), {"in.wav", out.out_name});
    return args;
  };
  for (const char* buf : {"4", "16"}) {
    ExpectPieces(dir, arguments(OutputKinds()[0], buf), OutputKinds()[0], whole, sizes,
                 std::string("file -buf ") + buf);
  }
  if (UnderWrapper()) return;  // the pipe child is a POSIX program
  const OutputKind& pipe = OutputKinds()[1];
  RunResult r = RunSondrix(dir, arguments(pipe, "4"));
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const std::vector<std::string> names = Pieces(dir, "out", pipe.ext);
  ASSERT_EQ(names.size(), sizes.size());
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string bytes = dir.Read(names[i]);
    ASSERT_GE(bytes.size(), 44u) << names[i];
    EXPECT_EQ(Le32At(bytes, 40), sizes[i]) << names[i];
    EXPECT_EQ(bytes.size() - 44, sizes[i]) << names[i];
    joined += bytes.substr(44);
  }
  EXPECT_EQ(Difference(joined, whole), "");
}

TEST(SegmentationCli, PiecesFrom128OnKeepTheLastTarget) {
  TempDir dir;
  // 8000 Hz mono: entries 0 to 126 are 800 bytes, entry 127 is 1201 (1200
  // in whole frames); pieces 128 and later go on with 1200 and numbered names
  // never wrap.
  std::vector<std::string> args = {"-splitbm", "128"};
  for (int i = 0; i < 127; ++i) args.push_back("800");
  args.push_back("1201");
  const std::string whole = Pcm16(Noise(53450, 9));
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, whole));
  const std::vector<size_t> sizes =
      ExpectedPieces(whole.size(), 2, [](int i) -> size_t { return i < 127 ? 800 : 1201; });
  ASSERT_EQ(sizes.size(), 132u);
  ASSERT_EQ(sizes[131], 500u);
  for (const char* buf : {"4", "64"}) {
    std::vector<std::string> run = args;
    run.insert(run.end(), {"-buf", buf, "in.wav", "out.wav"});
    ExpectPieces(dir, run, OutputKinds()[0], whole, sizes, std::string("-buf ") + buf);
  }
}

TEST(SegmentationCli, ThePieceNumberNeverWraps) {
  SONDRIX_SKIP_UNDER_WRAPPER("65536 pieces take a program under wine longer than a run may last");
  // The pieces are made in memory where that can be: 65536 files.
  TempDir dir(TempDir::kInMemory);
  // 8000 Hz 16-bit stereo cut into pieces of one frame: the last number there
  // is (65535, the largest piece number) takes the rest, even past a silence
  // that the detector would split at; no number wraps onto an earlier piece.
  // Four bytes a frame make a block of 1024 frames, which each piece's cut
  // carries on and scans again.
  constexpr int kLast = 65535;
  std::vector<int16_t> samples;
  auto frames = [&](int count, int16_t level) {
    for (int j = 0; j < count; ++j) samples.insert(samples.end(), {level, static_cast<int16_t>(-level)});
  };
  for (int j = 0; j < kLast + 5000; ++j) frames(1, static_cast<int16_t>((j % 120 - 127) * 256));
  frames(2000, 0);
  frames(10, -28672);
  const std::string whole = Pcm16(samples);
  dir.Write("in.wav", BuildWav({.channels = 2, .rate = 8000}, whole));
  // Its messages (some 12 MB in half a million writes) go to a file: through
  // a pipe, each write would wake the reader.
  const int err = open(dir.File("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(err, 0);
  const pid_t pid = StartSondrix({"-nv", "-buf", "4", "-split", "0:0:0.000125", "-nosound_detail", "0",
                                  "0.1", "128", "128", "in.wav", "out.wav"},
                                 -1, -1, err, {.cwd = dir.path()});
  close(err);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string messages = dir.Read("err.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << status << FromCp932(messages.substr(messages.size() > 2000 ? messages.size() - 2000 : 0));
  EXPECT_TRUE(Contains(messages, "\n無音部分を発見しました。切り替えの準備を開始します。\n"));
  EXPECT_FALSE(dir.Exists("out-65536.wav"));
  EXPECT_FALSE(dir.Exists("out--32768.wav")) << "a signed 16-bit number wrapped";
  std::string joined;
  for (int i = 0; i <= kLast; ++i) {
    const ParsedWav w = ParseWav(dir.Read(Piece("out", i, ".wav")));
    ASSERT_TRUE(w.ok) << i << ": " << w.error;
    ASSERT_EQ(w.data.size(), i < kLast ? 4u : 4u * 7010) << i;
    joined += w.data;
  }
  EXPECT_EQ(Difference(joined, whole), "");
}

// An input that ends exactly where a piece ends opens no further piece: no
// header-only file, no encoder started on nothing, no post-run command.
TEST(SegmentationCli, AnInputEndingOnAPieceBoundaryMakesNoFurtherPiece) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, Pcm16(Noise(2 * 3 * 44100, 3))));
  // 96000 frames at 48000 Hz give 88200 frames at 44100 Hz, two seconds;
  // the last 76 of them come out of the filter's flush after the input.
  dir.Write("in48.wav", BuildWav({.rate = 48000}, Pcm16(Noise(2 * 96000, 4))));
  struct Case {
    std::vector<std::string> options;
    const char* in;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {{"-split", "1"}, "in.wav", {176400, 176400, 176400}},
      {{"-split3", "3", "1", "2.5", "3"}, "in.wav", {176400, 264600, 88200}},
      {{"-splitbm", "2", "176400", "352800"}, "in.wav", {176400, 352800}},
      {{"-rsmp", "-split", "1"}, "in48.wav", {176400, 176400}},
  };
  for (const Case& c : cases) {
    for (const char* buf : {"4", "64", "256"}) {
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"-buf", buf, c.in, "s.wav"});
      const std::string what = c.options[c.options.size() - 2] + " -buf " + buf;
      RunResult r = RunSondrix(dir, args);
      ASSERT_EQ(r.exit_status, 0) << what << "\n" << FromCp932(r.err);
      const std::vector<std::string> names = Pieces(dir, "s", ".wav");
      ASSERT_EQ(names.size(), c.sizes.size()) << what;
      for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(PieceData(dir, OutputKinds()[0], names[i]).size(), c.sizes[i]) << what << " " << i;
      }
      RemovePieces(dir, names);
    }
  }
  SONDRIX_SKIP_UNDER_WRAPPER("the pipe child and the post-run command are POSIX programs");
  if (!HaveProgram("flac")) GTEST_SKIP() << "flac is not installed";
  RunResult r = RunSondrix(dir, {"-split", "1", "-pipeout", "flac -s -f -o %a -", "-exec_nowin",
                                 "sh -c \"echo %a >> ran.txt\"", "in.wav", "s.flac"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_EQ(Pieces(dir, "s", ".flac").size(), 3u);
  EXPECT_FALSE(dir.Exists("s-003.flac"));
  const std::string want = "s-000.flac\ns-001.flac\ns-002.flac\n";
  std::string ran;
  for (int wait = 0; wait < 50 && ran != want; ++wait) {
    usleep(100000);
    ran = dir.Exists("ran.txt") ? dir.Read("ran.txt") : "";
  }
  usleep(200000);  // a fourth command would have come by now
  EXPECT_EQ(dir.Read("ran.txt"), want);
}

TEST(SegmentationCli, MixedDownSplitsEndOnTheirTargetsAndJoinToTheUnsplitMix) {
  TempDir dir;
  const size_t frames = 101234;  // stereo in, mono out: 2 input bytes per output byte
  dir.Write("in.wav", BuildWav({}, Pcm16(Noise(2 * frames, 13))));
  RunResult ref = RunSondrix(dir, {"-mix", "30", "in.wav", "ref.wav"});
  ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
  const ParsedWav mixed = ParseWav(dir.Read("ref.wav"));
  ASSERT_TRUE(mixed.ok) << mixed.error;
  ASSERT_EQ(mixed.data.size(), 2 * frames);
  struct Case {
    std::vector<std::string> options;
    size_t target;
  };
  const Case cases[] = {{{"-split", "1"}, 88200}, {{"-splitkbyte", "30"}, 30720}};
  for (const Case& c : cases) {
    const std::vector<size_t> sizes =
        ExpectedPieces(mixed.data.size(), 2, [&c](int) { return c.target; });
    for (const char* buf : {"4", "64", "1024"}) {
      std::vector<std::string> args = {"-mix", "30"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), {"-buf", buf, "in.wav", "out.wav"});
      ExpectPieces(dir, args, OutputKinds()[0], mixed.data, sizes,
                   c.options[0] + " -mix -buf " + buf);
    }
  }
}


// 16-bit samples, frames [from, to) of interleaved data with `channels`.
std::string Frames(const std::vector<int16_t>& samples, int channels, size_t from, size_t to) {
  return Pcm16(std::vector<int16_t>(samples.begin() + from * channels, samples.begin() + to * channels));
}

std::vector<int16_t> Tone(size_t frames, int16_t level, int channels) {
  std::vector<int16_t> v;
  for (size_t j = 0; j < frames; ++j) {
    for (int c = 0; c < channels; ++c) v.push_back(static_cast<int16_t>(j % 2 ? -level : level));
  }
  return v;
}

void Append(std::vector<int16_t>& to, const std::vector<int16_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Data of every piece stem-NNN.wav, each checked for a whole header.
std::vector<std::string> WavPieces(const TempDir& dir, const std::string& stem) {
  std::vector<std::string> data;
  for (const std::string& name : Pieces(dir, stem, ".wav")) {
    data.push_back(PieceData(dir, OutputKinds()[0], name));
  }
  return data;
}

// The joins of a split run are the unsplit run, for every stage, also across
// the joins of cut blocks and with pieces shorter than a block: the frames
// carried over at a split go through every stage once (the automatic
// offset's running mean, the adaptive filter's training pass included).
TEST(SegmentationCli, JoinedPiecesAreTheUnsplitRunForEveryStage) {
  TempDir dir;
  const size_t frames = 66161;  // 1.5 s and a few frames
  std::vector<int16_t> in = Noise(2 * frames, 27);
  for (int16_t& x : in) x = static_cast<int16_t>(x / 2 + 1500);  // a DC offset to remove
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  dir.Write("in48.wav", BuildWav({.rate = 48000}, Pcm16(Noise(2 * 72001, 28))));
  dir.Write("mix.wav", BuildWav({}, Pcm16(Noise(2 * 80000, 29))));
  // Mixing files of another rate (converted as they are read) and of another
  // sample format (whose frames are narrower than the run's).
  dir.Write("mix48.wav", BuildWav({.rate = 48000}, Pcm16(Noise(2 * 86000, 30))));
  std::vector<uint8_t> narrow;
  for (int16_t x : Noise(2 * 80000, 31)) narrow.push_back(static_cast<uint8_t>((x >> 8) + 128));
  dir.Write("mix8.wav", BuildWav({.bits = 8}, Pcm8(narrow)));
  const char* const stages[] = {
      "-lpf 8000", "-hpf 300 -firln 127", "-iir_bpf 300 3000", "-demp", "-eq 5 3 -3 6 -6 0",
      "-dyn 0.3 0.5 0.9", "-med -medln 9", "-adp -adpln 31 -adplate 100",
      "-adp -adpln 31 -adplate 100 -adptrain", "-mdct 0.2 5 -mdctln 256", "-fft 0.2 5 -fftln 256",
      "-dwt 5 -dwtln 256", "-vol 1.5", "-ofs 100 -50", "-autoofs", "-mix 30",
      "-mixfile 0.5 0.5 mix.wav", "-mixfile 0.5 0.5 mix48.wav", "-mixfile 0.5 0.5 mix8.wav",
      "-addsin 1 1000 60 90", "-phinv", "-rsmp",
      // The offset's running mean goes by fills, which the filters read ahead into.
      "-autoofs -hpf 300 -firln 255", "-rsmp -lpf 8000 -autoofs",
      "-autoofs -adp -adpln 31 -adplate 100 -eq 5 3 -3 6 -6 0 -lpf 8000",
      // The transform reads past the stage ahead of it where a block is cut short.
      "-eq 5 3 -3 6 -6 0 -mdct 0.2 5 -mdctln 256", "-eq 5 3 -3 6 -6 0 -fft 0.2 5 -fftln 256",
      "-eq 5 3 -3 6 -6 0 -dwt 5 -dwtln 256", "-adp -adpln 31 -adplate 100 -mdct 0.2 5 -mdctln 256",
      "-adp -adpln 31 -adplate 100 -eq 5 3 -3 6 -6 0 -mdct 0.2 5 -mdctln 256 -lpf 8000",
      "-rsmp -eq 5 3 -3 6 -6 0 -mdct 0.2 5 -mdctln 256",
      // -rate upwards, more frames out than a block holds, and downwards.
      "-rate 96000 -lpf 8000 -autoofs -dyn 0.3 0.5 0.9", "-rate 16000 -eq 5 3 -3 6 -6 0 -mdct 0.2 5 -mdctln 256",
      "-rate 32000 -adp -adpln 31 -adplate 100 -addsin 1 1000 60 90 -mix 30"};
  struct Split {
    const char* options;
    std::vector<double> seconds;  // per piece, the last repeated; none: bytes
    size_t bytes;
  };
  const Split splits[] = {
      {"-splitkbyte 20", {}, 20480},
      {"-split 1", {1.0}, 0},
      // A piece of 0.125 s spans fewer frames than a block at -buf 64.
      {"-split3 3 0.25 0.375 1.125 -cutm 2 0.1 0.7 0.75 1.45", {0.25, 0.125, 0.75}, 0},
  };
  for (const char* stage : stages) {
    const std::string input = std::strstr(stage, "-rsmp") ? "in48.wav" : "in.wav";
    for (const char* buf : {"4", "64", "256"}) {
      for (const Split& split : splits) {
        const std::string cut = std::strstr(split.options, "-cutm") ? std::strstr(split.options, "-cutm") : "";
        const std::string options = std::string("-silent -buf ") + buf + " " + stage;
        const std::string what = options + " " + split.options;
        RunResult ref = RunWith(dir, options + " " + cut, input, "ref.wav");
        ASSERT_EQ(ref.exit_status, 0) << what << "\n" << FromCp932(ref.err);
        const ParsedWav whole = ParseWav(dir.Read("ref.wav"));
        ASSERT_TRUE(whole.ok) << whole.error;
        const Split* sp = &split;
        const uint32_t rate = whole.byte_rate;
        const std::vector<size_t> sizes =
            ExpectedPieces(whole.data.size(), whole.block_align, [sp, rate](int i) -> size_t {
              if (sp->seconds.empty()) return sp->bytes;
              const size_t at = std::min<size_t>(static_cast<size_t>(i), sp->seconds.size() - 1);
              return static_cast<size_t>(rate * sp->seconds[at]);
            });
        std::vector<std::string> args = Words(options + " " + split.options);
        args.insert(args.end(), {input, "out.wav"});
        ExpectPieces(dir, args, OutputKinds()[0], whole.data, sizes, what);
      }
    }
  }
}

// Several pieces end within one block, each shorter than the transform: the
// automatic offset still meets the fills of the unsplit run.
TEST(SegmentationCli, PiecesShorterThanTheTransformJoinToTheUnsplitRun) {
  TempDir dir;
  std::vector<int16_t> in = Noise(2 * 80000, 33);
  for (int16_t& x : in) x = static_cast<int16_t>(x / 2 + 1500);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  for (const char* buf : {"64", "256"}) {
    const std::string options = std::string("-silent -buf ") + buf + " -autoofs -mdct 0.2 5";
    RunResult ref = RunWith(dir, options, "in.wav", "ref.wav");
    ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
    const ParsedWav whole = ParseWav(dir.Read("ref.wav"));
    ASSERT_TRUE(whole.ok) << whole.error;
    const std::vector<size_t> sizes =
        ExpectedPieces(whole.data.size(), 4, [](int) -> size_t { return 3072; });
    ExpectPieces(dir, Words(options + " -splitkbyte 3 in.wav out.wav"), OutputKinds()[0],
                 whole.data, sizes, options);
  }
}

// The training pass of the adaptive filter ends whatever the split: a data
// chunk that ends inside a frame, a silence split after a click in the
// leading silence.
TEST(SegmentationCli, TheTrainingPassEndsWithEverySplit) {
  TempDir dir;
  const std::string adaptive = "-silent -adp -adpln 31 -adplate 100 -adptrain ";
  // The header promises more than the file holds, which ends inside a frame.
  std::string cut = BuildWav({}, Pcm16(Noise(2 * 25000, 31)) + "x");
  SetLe32(cut, 40, 200000);
  dir.Write("cut.wav", cut);
  RunResult ref = RunWith(dir, adaptive, "cut.wav", "ref.wav");
  ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
  const ParsedWav whole = ParseWav(dir.Read("ref.wav"));
  ASSERT_EQ(whole.data.size(), 100000u);
  const std::vector<size_t> sizes = ExpectedPieces(100000, 4, [](int) -> size_t { return 4096; });
  for (const char* buf : {"4", "64", "256"}) {
    ExpectPieces(dir, Words(adaptive + "-splitkbyte 4 -buf " + buf + " cut.wav out.wav"),
                 OutputKinds()[0], whole.data, sizes, std::string("cut -buf ") + buf);
  }
  // 44100 Hz mono: a click at frame 20000 of a silent second, 2 s of sound,
  // 0.5 s of silence, 1 s of sound. Dropping the silence before each
  // sound and splitting after more than 0.1 s (4410 frames) of silence:
  // [20000, 24412), [44100, 136711), [154350, 198450).
  std::vector<int16_t> click(44100, 0);
  click[20000] = 20000;
  Append(click, Noise(88200, 32, 300));
  click.insert(click.end(), 22050, 0);
  Append(click, Noise(44100, 33, 300));
  dir.Write("click.wav", BuildWav({.channels = 1}, Pcm16(click)));
  for (const char* buf : {"4", "16", "64", "256"}) {
    RunOptions quick;
    quick.timeout_seconds = 20;
    RunResult r = RunSondrix(
        dir, Words(adaptive + "-nosound_detail 2 0.1 200 100 -buf " + buf + " click.wav out.wav"), quick);
    ASSERT_FALSE(r.timed_out) << "-buf " << buf;
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const std::vector<std::string> pieces = WavPieces(dir, "out");
    const size_t want[] = {4412, 92611, 44100};
    ASSERT_EQ(pieces.size(), std::size(want)) << "-buf " << buf;
    for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].size(), 2 * want[i]) << i;
    RemovePieces(dir, Pieces(dir, "out", ".wav"));
  }
}

TEST(SegmentationCli, ResampledSplitsEndOnTheirTargetsAndJoinToTheUnsplitOutput) {
  TempDir dir;
  // The resampler changes the slots' frame counts after the split was
  // placed, and gives nothing for the first 83 input frames: each piece but
  // the last still holds its target as written at 44100 Hz, at every block
  // size. 150001 frames at 48000 Hz give round(150001 * 147 / 160) = 137813
  // frames in all.
  dir.Write("in.wav", BuildWav({.rate = 48000}, Pcm16(Noise(2 * 150001, 17))));
  RunResult ref = RunSondrix(dir, {"-rsmp", "in.wav", "ref.wav"});
  ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
  const ParsedWav whole = ParseWav(dir.Read("ref.wav"));
  ASSERT_TRUE(whole.ok) << whole.error;
  ASSERT_EQ(whole.data.size(), 4u * 137813);
  struct Case {
    std::vector<std::string> options;
    std::function<size_t(int)> target;  // bytes of piece i
  };
  const Case cases[] = {
      {{"-split", "1"}, [](int) -> size_t { return 176400; }},
      {{"-split2", "2", "0.5", "1"}, [](int i) -> size_t { return i == 0 ? 88200 : 176400; }},
      {{"-split3", "3", "0.4", "0.9", "1.3"},
       [](int i) -> size_t { return i == 0 ? 70560 : i == 1 ? 88200 : 70560; }},
      {{"-splitkbyte", "16"}, [](int) -> size_t { return 16384; }},
      {{"-splitbm", "2", "10002", "70001"}, [](int i) -> size_t { return i == 0 ? 10002 : 70001; }},
  };
  for (const Case& c : cases) {
    const std::vector<size_t> sizes = ExpectedPieces(whole.data.size(), 4, c.target);
    for (const char* buf : {"4", "64", "256"}) {
      std::vector<std::string> args = {"-rsmp"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), {"-buf", buf, "in.wav", "out.wav"});
      ExpectPieces(dir, args, OutputKinds()[0], whole.data, sizes, c.options[0] + " -buf " + buf);
    }
  }
  // 1.7 s: the list's last piece takes the rest, and no empty file follows.
  dir.Write("short.wav", BuildWav({.rate = 48000}, Pcm16(Noise(2 * 81600, 19))));
  RunResult r = RunSondrix(dir, {"-rsmp", "-split3", "3", "0.4", "0.9", "1.3", "short.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const std::vector<std::string> pieces = WavPieces(dir, "out");
  const size_t frames[] = {17640, 22050, 17640, 17640};
  ASSERT_EQ(pieces.size(), std::size(frames));
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].size(), 4 * frames[i]) << i;
}

// -rate's pieces: upwards a block gives more frames than a slot holds and a
// frame completes several outputs, which a piece's end may part; the flush
// after the input completes the last piece.
TEST(SegmentationCli, RateConvertedSplitsEndOnTheirTargetsAndJoinToTheUnsplitOutput) {
  TempDir dir;
  struct Pair { uint32_t in, out; };
  for (const Pair p : {Pair{8000, 44100}, Pair{48000, 16000}, Pair{22050, 32000}}) {
    // 50 frames past 2 s: the piece that ends at 2 s ends among the outputs
    // the flush gives after the input.
    for (const uint32_t frames : {2 * p.in + 333, 2 * p.in + 50}) {
      const std::string rate = std::to_string(p.out);
      dir.Write("in.wav", BuildWav({.rate = p.in}, Pcm16(Noise(2 * frames, 29))));
      RunResult ref = RunSondrix(dir, {"-rate", rate, "in.wav", "ref.wav"});
      ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
      const ParsedWav whole = ParseWav(dir.Read("ref.wav"));
      ASSERT_TRUE(whole.ok) << whole.error;
      ASSERT_EQ(whole.data.size(), 4 * ((2 * uint64_t{frames} * p.out + p.in) / (2 * p.in)));
      const size_t second = 4 * p.out;
      for (const char* buf : {"4", "64", "256"}) {
        const std::string what = rate + " " + std::to_string(frames) + " frames -buf " + buf;
        ExpectPieces(dir, {"-rate", rate, "-split", "1", "-buf", buf, "in.wav", "out.wav"},
                     OutputKinds()[0], whole.data,
                     ExpectedPieces(whole.data.size(), 4, [&](int) { return second; }),
                     "-split 1 " + what);
        ExpectPieces(dir, {"-rate", rate, "-splitkbyte", "16", "-buf", buf, "in.wav", "out.wav"},
                     OutputKinds()[0], whole.data,
                     ExpectedPieces(whole.data.size(), 4, [](int) -> size_t { return 16384; }),
                     "-splitkbyte 16 " + what);
      }
    }
  }
}

// The stream header of each resampled piece announces just that piece.
TEST(SegmentationCli, ResampledPiecesThroughAPipeAnnounceThemselves) {
  SONDRIX_SKIP_UNDER_WRAPPER("the pipe child is a POSIX program");
  TempDir dir;
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 48000}, Pcm16(Noise(48000, 23))));
  const OutputKind& pipe = OutputKinds()[1];
  for (const char* buf : {"4", "256"}) {
    SCOPED_TRACE(std::string("-buf ") + buf);
    std::vector<std::string> args = {"-silent", "-rsmp", "-splitkbyte", "16", "-buf", buf};
    args.insert(args.end(), pipe.options.begin(), pipe.options.end());
    args.insert(args.end(), {"in.wav", pipe.out_name});
    RunResult r = RunSondrix(dir, args);
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const std::vector<std::string> names = Pieces(dir, "out", pipe.ext);
    ASSERT_GE(names.size(), 5u);
    for (const std::string& name : names) {
      const std::string bytes = dir.Read(name);
      ASSERT_GE(bytes.size(), 44u) << name;
      EXPECT_EQ(Le32At(bytes, 40), bytes.size() - 44) << name;
    }
    RemovePieces(dir, names);
  }
}

// The frames a split carries into the next file go on through every stage as
// if no file had ended: stages with a position of their own in a stream (the
// mixing file, the tones) meet them once, where they left off, and what the
// look-ahead stages wrote ahead into them (the adaptive filter, an equaliser
// ahead of a FIR) is kept, and the transform's frames keep their spacing
// over a block cut short. The pieces join to the unsplit output.
TEST(SegmentationCli, StagesRunOnUnbrokenAcrossSplits) {
  TempDir dir;
  const size_t frames = 20011;
  std::vector<int16_t> ramp(frames);
  for (size_t j = 0; j < frames; ++j) ramp[j] = static_cast<int16_t>(j % 2000 * 10 - 10000);
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(Noise(frames, 23))));
  dir.Write("mix.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(ramp)));
  const std::vector<std::vector<std::string>> stages = {
      {"-mixfile", "1", "1", "mix.wav"},
      {"-addsin", "1", "1000", "70", "0"},
      {"-adp", "-adpln", "31", "-adplate", "100"},
      {"-eq", "3", "6", "-6", "3", "-lpf", "2000"},
      {"-mdct", "0.2", "5", "-mdctln", "256"}};
  const std::vector<std::vector<std::string>> splits = {
      {"-splitkbyte", "3"}, {"-splitbm", "3", "1001", "4097", "2000"}};
  for (const auto& stage : stages) {
    std::vector<std::string> args = stage;
    args.insert(args.end(), {"in.wav", "ref.wav"});
    RunResult ref = RunSondrix(dir, args);
    ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
    const ParsedWav whole = ParseWav(dir.Read("ref.wav"));
    ASSERT_TRUE(whole.ok) << whole.error;
    for (const auto& split : splits) {
      for (const char* buf : {"4", "64"}) {
        SCOPED_TRACE(stage[0] + " " + split[0] + " -buf " + buf);
        args = stage;
        args.insert(args.end(), split.begin(), split.end());
        args.insert(args.end(), {"-buf", buf, "in.wav", "out.wav"});
        RunResult r = RunSondrix(dir, args);
        ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
        const std::vector<std::string> pieces = WavPieces(dir, "out");
        EXPECT_GE(pieces.size(), 4u);
        std::string joined;
        for (const std::string& p : pieces) joined += p;
        EXPECT_EQ(Difference(joined, whole.data), "");
        RemovePieces(dir, Pieces(dir, "out", ".wav"));
      }
    }
  }
}

TEST(SegmentationCli, SilenceSplitFallsAfterMoreThanTheSilenceLength) {
  TempDir dir;
  // 8000 Hz mono, mode 1, 0.1 s (800 frames) of silence below level 10, no
  // suspend time: 1000 frames of sound, 3000 silent, 2000 of sound. A split
  // falls after every 801 silent frames while the silence lasts; the two
  // pieces of nothing but silence are not kept, and what is left of the
  // silence (597 frames) stays at the head of the last file.
  std::vector<int16_t> in = Tone(1000, 1000, 1);
  in.insert(in.end(), 3000, 0);
  Append(in, Tone(2000, 1000, 1));
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(in)));
  const size_t cuts[] = {0, 1801, 2602, 3403, 6000};
  for (const char* buf : {"4", "64", "1024"}) {
    RunResult r = RunSondrix(dir, {"-nosound_detail2", "0", "0.1", "10", "10", "0", "14400", "14400",
                                   "-buf", buf, "in.wav", "out.wav"});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    for (int i : {0, 3}) {
      const std::string name = Piece("out", i, ".wav");
      ASSERT_TRUE(dir.Exists(name)) << "-buf " << buf << "\n" << FromCp932(r.err);
      EXPECT_EQ(Difference(PieceData(dir, OutputKinds()[0], name),
                           Frames(in, 1, cuts[i], cuts[i + 1])),
                "")
          << "-buf " << buf << " piece " << i;
    }
    EXPECT_FALSE(dir.Exists("out-001.wav"));
    EXPECT_FALSE(dir.Exists("out-002.wav"));
    EXPECT_EQ(Count(r, "\n無音部分を発見しました。切り替えの準備を開始します。\n"), 3u);
    EXPECT_EQ(Count(r, "無音だけの部分のため"), 2u);
    RemovePieces(dir, {"out-000.wav", "out-003.wav"});
  }
}

TEST(SegmentationCli, LeadingSilenceOfTheWaitingModeKeepsTheModeSwitchTime) {
  TempDir dir;
  // 10 s of silence, then sound: 1 s (8000 frames) of it is kept. The
  // silence has to outlast a block for the switch to be seen, so the
  // blocks here are shorter than it.
  std::vector<int16_t> in(80000, 0);
  Append(in, Tone(3000, 1000, 1));
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(in)));
  for (const char* buf : {"4", "64"}) {
    RunResult r = RunSondrix(dir, {"-nosound_detail2", "1", "0.1", "10", "10", "0", "1", "14400",
                                   "-buf", buf, "in.wav", "out.wav"});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_EQ(Count(r, "\n分割モードを 1 から 2 に切り替えました\n"), 1u) << FromCp932(r.err);
    const std::vector<std::string> pieces = WavPieces(dir, "out");
    ASSERT_EQ(pieces.size(), 1u) << "-buf " << buf;
    EXPECT_EQ(Difference(pieces[0], Frames(in, 1, 72000, 83000)), "") << "-buf " << buf;
    RemovePieces(dir, Pieces(dir, "out", ".wav"));
  }
}

TEST(SegmentationCli, TheWaitingModeKeepsTheSameLeadingSilenceAtEveryBlockSize) {
  TempDir dir;
  // 8000 Hz mono, switch time 1 s (8000 frames), splits after more than
  // 0.3 s (2400 frames) of silence. The silence is a quiet noise below the
  // levels, so it shows which of its frames are kept: the first 8000. At the
  // larger block sizes the sound begins in the block that holds the end of
  // the silence, and in the second case after a split, in the frames the
  // split carries over into the next piece.
  auto Noise = [](size_t frames) {
    std::vector<int16_t> v;
    for (size_t j = 0; j < frames; ++j) v.push_back(static_cast<int16_t>(j * 5 % 11) - 5);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<int16_t> in;
    std::vector<std::vector<size_t>> pieces;  // frame ranges [a, b) that make each piece
  };
  std::vector<int16_t> lead = Noise(10000);
  Append(lead, Tone(8000, 1000, 1));
  std::vector<int16_t> after_split = Tone(4000, 1000, 1);
  Append(after_split, Noise(12000));
  Append(after_split, Tone(4000, 1000, 1));
  const Case cases[] = {
      {"leading", lead, {{0, 8000, 10000, 18000}}},
      {"after a split", after_split, {{0, 6401}, {6401, 14401, 16000, 20000}}},
  };
  for (const Case& c : cases) {
    dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(c.in)));
    for (const char* buf : {"4", "32", "256"}) {
      SCOPED_TRACE(std::string(c.what) + ", -buf " + buf);
      RunResult r = RunSondrix(dir, {"-nosound_detail2", "1", "0.3", "10", "10", "0", "1", "14400",
                                     "-buf", buf, "in.wav", "out.wav"});
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      EXPECT_EQ(Count(r, "\n分割モードを 1 から 2 に切り替えました\n"), 1u) << FromCp932(r.err);
      const std::vector<std::string> pieces = WavPieces(dir, "out");
      ASSERT_EQ(pieces.size(), c.pieces.size());
      for (size_t i = 0; i < pieces.size(); ++i) {
        std::string want;
        for (size_t j = 0; j + 1 < c.pieces[i].size(); j += 2)
          want += Frames(c.in, 1, c.pieces[i][j], c.pieces[i][j + 1]);
        EXPECT_EQ(Difference(pieces[i], want), "") << "piece " << i;
      }
      RemovePieces(dir, Pieces(dir, "out", ".wav"));
    }
  }
}

TEST(SegmentationCli, ASilenceInTheBlockOfTheFirstSoundSplitsAtEveryBlockSize) {
  TempDir dir;
  // 8000 Hz mono: 4000 silent frames, 8000 of sound, 8000 silent, 8000 of
  // sound; splits after more than 0.3 s (2400 frames) of silence. At -buf 64
  // and more the first sound and the silence after it lie in one block.
  std::vector<int16_t> in(4000, 0);
  Append(in, Tone(8000, 1000, 1));
  in.insert(in.end(), 8000, 0);
  Append(in, Tone(8000, 1000, 1));
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(in)));
  struct Case {
    const char* mode;
    size_t cuts[4];  // piece i is frames [cuts[2i], cuts[2i+1])
  };
  const Case cases[] = {
      // Waiting for the sound keeps the silence before it, in each piece.
      {"1", {0, 14401, 14401, 28000}},
      // Dropping the silence before the sound, in each piece.
      {"2", {4000, 14401, 20000, 28000}},
  };
  for (const Case& c : cases) {
    for (const char* buf : {"4", "64", "1024"}) {
      RunResult r = RunSondrix(dir, {"-nosound_detail", c.mode, "0.3", "300", "300", "-buf", buf,
                                     "in.wav", "out.wav"});
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      const std::vector<std::string> pieces = WavPieces(dir, "out");
      ASSERT_EQ(pieces.size(), 2u) << "mode " << c.mode << " -buf " << buf;
      for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Difference(pieces[i], Frames(in, 1, c.cuts[2 * i], c.cuts[2 * i + 1])), "")
            << "mode " << c.mode << " -buf " << buf << " piece " << i;
      }
      RemovePieces(dir, Pieces(dir, "out", ".wav"));
    }
  }
}

TEST(SegmentationCli, HeadCutStartsAtTheFirstFrameThatReachesTheLevel) {
  TempDir dir;
  // Stereo: silence, then quiet noise just below 300, then a frame whose
  // right channel alone reaches it; later silence stays.
  std::vector<int16_t> in(2 * 5000, 0);
  for (int16_t x : Noise(2 * 3000, 21)) in.push_back(static_cast<int16_t>(x % 300));
  in.push_back(0);
  in.push_back(-300);
  Append(in, Noise(2 * 4000, 22));
  in.insert(in.end(), 2 * 3000, 0);
  Append(in, Noise(2 * 1000, 23));
  const size_t frames = in.size() / 2;
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  for (const char* buf : {"4", "64", "1024"}) {
    RunResult r = RunSondrix(dir, {"-headcutting", "300", "-buf", buf, "in.wav", "out.wav"});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const ParsedWav w = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.data_size, w.data.size());
    EXPECT_EQ(Difference(w.data, Frames(in, 2, 8000, frames)), "") << "-buf " << buf;
  }
}

// The frames a head cut drops are gone: after the last block the look-ahead
// stages read silence, as in a run over the input from its first sound.
TEST(SegmentationCli, HeadCutLeavesNothingBehindTheLastBlock) {
  TempDir dir;
  std::vector<int16_t> x = Noise(5001, 25);
  for (size_t i = 0; i < 377; ++i) x[i] = static_cast<int16_t>(x[i] % 20);
  x[377] = 2500;
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(x)));
  dir.Write("rest.wav", BuildWav({.channels = 1, .rate = 8000},
                                 Pcm16(std::vector<int16_t>(x.begin() + 377, x.end()))));
  for (const char* stages : {"-lpf 2000", "-mdct 0.1 3 -mdctln 256"}) {
    for (const char* buf : {"4", "32"}) {
      const std::string options = std::string("-silent -buf ") + buf + " " + stages;
      SCOPED_TRACE(options);
      RunResult r = RunWith(dir, options + " -headcutting 1000");
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      r = RunWith(dir, options, "rest.wav", "rest-out.wav");
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      EXPECT_EQ(Difference(ParseWav(dir.Read("out.wav")).data, ParseWav(dir.Read("rest-out.wav")).data),
                "");
    }
  }
}

TEST(SegmentationCli, HeadCutAndSplitInOneBlockRepeatNothing) {
  TempDir dir;
  // The head cut moves the sound to the front of the block that the split
  // then ends: the next piece must go on from the first frame not written.
  std::vector<int16_t> in(2 * 3000, 0);
  Append(in, Noise(2 * 20000, 31, 300));
  const size_t frames = in.size() / 2;
  const std::string sound = Frames(in, 2, 3000, frames);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  const std::vector<size_t> sizes = ExpectedPieces(sound.size(), 4, [](int) { return 4096; });
  for (const char* buf : {"4", "64", "1024"}) {
    ExpectPieces(dir, {"-headcutting", "300", "-splitkbyte", "4", "-buf", buf, "in.wav", "out.wav"},
                 OutputKinds()[0], sound, sizes, std::string("-buf ") + buf);
  }
}

TEST(SegmentationCli, EveryPieceIsFinishedOnItsOwn) {
  SONDRIX_SKIP_UNDER_WRAPPER("the post-run command is a POSIX shell command, which a Windows program under wine cannot start");
  TempDir dir;
  // 8000 Hz mono, 2.5 s split by the second: names from the list, then
  // numbered; each piece gets its head and tail silence, its header, its
  // fades and its post-run command.
  std::vector<int16_t> in;
  for (int j = 0; j < 20000; ++j) in.push_back(static_cast<int16_t>(10000 + j % 7));
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(in)));
  dir.Write("names.txt", "first.wav\n  second.wav\n\n");
  RunResult r = RunSondrix(dir, {"-split", "1", "-addspc", "0.1", "0.2", "-fin", "0.1", "-fout", "0.2",
                                 "-outfile", "names.txt", "-exec_nowin", "sh -c \"echo %a >> ran.txt\"",
                                 "in.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const std::string names[] = {"first.wav", "second.wav", "out-002.wav"};
  const size_t counts[] = {8000, 8000, 4000};
  const uint32_t head = 1600, tail = 3200;  // bytes
  const double fade_in = 1600, fade_out = 3200;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const ParsedWav w = ParseWav(dir.Read(names[i]));
    ASSERT_TRUE(w.ok) << names[i] << ": " << w.error;
    const size_t n = counts[i];
    ASSERT_EQ(w.data_size, head + 2 * n + tail) << names[i];
    ASSERT_EQ(w.data.size(), w.data_size) << names[i];
    EXPECT_EQ(w.data.substr(0, head), std::string(head, '\0')) << names[i];
    EXPECT_EQ(w.data.substr(head + 2 * n), std::string(tail, '\0')) << names[i];
    const std::vector<int16_t> got = Samples16(w.data.substr(head, 2 * n));
    for (size_t j = 0; j < n; ++j, ++at) {
      double x = in[at];
      if (j < 800) x = std::trunc(x * (2.0 * j * (1.0 / fade_in)));
      if (j >= n - 1600) x = std::trunc(x * ((fade_out - 2.0 * (j - (n - 1600))) * (1.0 / fade_out)));
      ASSERT_EQ(got[j], x) << names[i] << " frame " << j;
    }
  }
  EXPECT_FALSE(dir.Exists("out-000.wav"));
  EXPECT_FALSE(dir.Exists("out-003.wav"));
  // Post-run commands are started in order but never waited for, so their
  // lines may land in any order: each piece's name once.
  const std::vector<std::string> expected = {"first.wav", "out-002.wav", "second.wav"};
  std::vector<std::string> ran;
  for (int wait = 0; wait < 50 && ran != expected; ++wait) {
    usleep(100000);
    ran = Words(dir.Exists("ran.txt") ? dir.Read("ran.txt") : "");
    std::sort(ran.begin(), ran.end());
  }
  EXPECT_EQ(ran, expected);
}

TEST(SegmentationCli, ARecordingOnStandardInputGivesOneMp3PerPassage) {
  SONDRIX_SKIP_UNDER_WRAPPER("the child is a POSIX program (lame), which a Windows program under wine cannot start");
  if (!HaveProgram("lame")) GTEST_SKIP() << "lame is not installed";
  TempDir dir;
  // A recorder's stream: 3 s of tone, 3 s of silence, 4 s of tone, 1 s of
  // silence. The split falls 2 s into the first silence; the encoder of the
  // second passage starts at its first sound, and the short last silence
  // makes no split.
  const uint32_t rate = 44100;
  std::vector<int16_t> in = Sine16(440, 8000, rate, 3 * rate, 2);
  in.insert(in.end(), 2 * 3 * rate, 0);
  Append(in, Sine16(660, 8000, rate, 4 * rate, 2));
  in.insert(in.end(), 2 * rate, 0);
  RunResult r = RunSondrix(dir, {"-nosound", "2", "300", "-pipeout", "lame --quiet - %f.mp3", "stdin",
                                 "take.wav"},
                           {.stdin_data = BuildWav({}, Pcm16(in))});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_FALSE(dir.Exists("take-002.mp3"));
  const double expected[] = {5.0, 5.0};
  for (int i = 0; i < 2; ++i) {
    const std::string mp3 = Piece("take", i, ".mp3");
    ASSERT_TRUE(dir.Exists(mp3)) << mp3 << "\n" << FromCp932(r.err);
    const RunResult d = RunProgram(dir, {"lame", "--quiet", "--decode", mp3, mp3 + ".wav"});
    ASSERT_EQ(d.exit_status, 0) << d.err;
    const ParsedWav w = ParseWav(dir.Read(mp3 + ".wav"));
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_GT(w.byte_rate, 0u);
    EXPECT_NEAR(static_cast<double>(w.data.size()) / w.byte_rate, expected[i], 0.1) << mp3;
  }
}

TEST(SegmentationCli, TheRecorderIsToldToStopAfterTheLongSilenceAndNotWaitedFor) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX SIGINT is no console interrupt for a program under wine; the Windows recorder stop has a test of its own");
  TempDir dir;
  // A stand-in recorder that notes every interrupt and keeps running. It
  // says when its trap is set: an interrupt before that would end it.
  int notes = -1;
  pid_t pid = StartAnnouncingStandIn(
      {"sh", "-c", "trap 'echo INT' INT; echo ready; while :; do sleep 0.05; done"}, &notes);
  ASSERT_GE(pid, 0);
  // 0.5 s of sound, then 3 s of silence; the stop is due after 1 s of it.
  std::vector<int16_t> in = Tone(4000, 1000, 1);
  in.insert(in.end(), 24000, 0);
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(in)));
  RunResult r = RunSondrix(dir, {"-nosound_stop", "1", "300", "-tarvok", std::to_string(pid), "-buf", "4",
                                 "in.wav", "out.wav"});
  // Still running: the run went on and ended without waiting for it.
  int status = 0;
  const pid_t still = waitpid(pid, &status, WNOHANG);
  const std::string seen = NextStandInLine(notes);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  close(notes);
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_EQ(still, 0) << "the recorder stand-in ended early";
  EXPECT_TRUE(Contains(r, "\nタルボクの録音を停止します…\n")) << FromCp932(r.err);
  EXPECT_EQ(seen, "INT");
  // The whole input is converted; the stop ends nothing here.
  const ParsedWav w = ParseWav(dir.Read("out.wav"));
  EXPECT_EQ(Difference(w.data, Pcm16(in)), "");
}

TEST(SegmentationCli, RealSizeSplitSwitchesWhenTheEncodersFileReachesTheSize) {
  SONDRIX_SKIP_UNDER_WRAPPER("the pipe children are POSIX programs (sh, flac), which a Windows program under wine cannot start");
  if (!HaveProgram("flac")) GTEST_SKIP() << "flac is not installed";
  TempDir dir;
  const std::string whole = Pcm16(Noise(2 * 3 * 44100, 41));
  dir.Write("in.wav", BuildWav({}, whole));
  for (const OutputKind& out : {OutputKinds()[1], OutputKinds()[2]}) {
    std::vector<std::string> args = {"-splitkbr", "100", "-buf", "4", "-pipebuf", "4"};
    args.insert(args.end(), out.options.begin(), out.options.end());
    args.insert(args.end(), {"in.wav", out.out_name});
    RunResult r = RunSondrix(dir, args);
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const std::vector<std::string> names = Pieces(dir, "out", out.ext);
    ASSERT_GE(names.size(), 2u) << out.name << "\n" << FromCp932(r.err);
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
      const size_t file_size = dir.Read(names[i]).size();
      const std::string data = PieceData(dir, out, names[i]);
      if (i + 1 < names.size()) {
        // The file had reached the size when the switch was decided, and the
        // split falls after a whole block.
        EXPECT_GE(file_size, 102400u) << names[i];
        EXPECT_EQ(data.size() % 4096, 0u) << names[i];
        // What was still on its way to the shell's file is at most the
        // pipe, the child's own buffer and two blocks.
        if (out.kind == Output::kShellPipe) {
          EXPECT_LE(file_size, 102400u + 5 * 4096) << names[i];
        }
      }
      joined += data;
    }
    EXPECT_EQ(Difference(joined, whole), "") << out.name;
    RemovePieces(dir, names);
  }
}

}  // namespace
}  // namespace sondrix::test
