// Sources, sinks and child processes seen from the command line.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string StereoWav(size_t frames, std::vector<int16_t>* samples = nullptr) {
  std::vector<int16_t> s = Sine16(441.0, 20001.0, 44100, frames, 2);
  if (samples) *samples = s;
  return BuildWav(WavSpec{}, Pcm16(s));
}

// x * 0.5 truncated toward zero, as the conversion back to PCM does.
std::vector<int16_t> Half(const std::vector<int16_t>& s) {
  std::vector<int16_t> h;
  for (int16_t v : s) h.push_back(static_cast<int16_t>(std::trunc(v * 0.5)));
  return h;
}

TEST(PipeOutput, EncoderReceivesTheStreamAndDecodesBack) {
  SONDRIX_SKIP_UNDER_WRAPPER("the child is a POSIX program (flac), which a Windows program under wine cannot start");
  if (!HaveProgram("flac")) GTEST_SKIP() << "flac is not installed";
  TempDir dir;
  std::vector<int16_t> samples;
  dir.Write("in.wav", StereoWav(50000, &samples));
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-buf", "16", "-pipeout", "flac -s -f -o %a -",
                                 "in.wav", "enc.flac"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r.err, "\n子プロセス停止(0)\n")) << FromCp932(r.err);
  EXPECT_TRUE(r.out.empty());
  RunResult d = RunProgram(dir, {"flac", "-s", "-d", "-f", "-o", "back.wav", "enc.flac"});
  ASSERT_EQ(d.exit_status, 0) << d.err;
  ParsedWav back = ParseWav(dir.Read("back.wav"));
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(Samples16(back.data), Half(samples));
}

TEST(PipeOutput, ChildThatExitsEarlyCutsThePipe) {
  SONDRIX_SKIP_UNDER_WRAPPER("the child is a POSIX program (head), which a Windows program under wine cannot start");
  TempDir dir;
  dir.Write("in.wav", StereoWav(441000));
  // The child takes the header and ends. A small pipe fills at once, so the
  // run cannot outpace the child's exit.
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-buf", "4", "-pipebuf", "4", "-pipeout",
                                 "head -c 44", "in.wav", "x.flac"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r.err, "パイプが切断されました。")) << FromCp932(r.err);
}

TEST(PipeOutput, MissingCommandFailsBeforeAnyData) {
  TempDir dir;
  dir.Write("in.wav", StereoWav(1000));
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-pipeout", "sondrix-no-such-encoder -", "in.wav",
                                 "x.flac"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r.err, "プロセスの起動に失敗しました\n")) << FromCp932(r.err);
  EXPECT_TRUE(r.out.empty());
}

TEST(PipeOutput, ChildThatWillNotEndIsTerminatedAndTheRunFails) {
  SONDRIX_SKIP_UNDER_WRAPPER("the child is a POSIX program (sh), which a Windows program under wine cannot start");
  TempDir dir;
  dir.Write("in.wav", StereoWav(4410));
  // Through the filter engine, and through the plain copy with no stage.
  for (const char* volume : {"0.5", "1.0"}) {
    SCOPED_TRACE(volume);
    auto start = Clock::now();
    RunResult r = RunSondrix(dir, {"-vol", volume, "-pipeout", "sh -c \"cat >/dev/null; exec sleep 60\"",
                                   "in.wav", "x.flac"});
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(5400));
    EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
    EXPECT_FALSE(Contains(r.err, "子プロセス停止")) << FromCp932(r.err);
  }
}

// An encoder that ends with an error or by a signal has not made what it was
// given: the run fails after the child's line, in every path and at the end
// of any piece, and -del keeps the input. The input fits the pipe, so no
// write notices that the child is gone.
TEST(PipeOutput, EncoderThatFailsFailsTheRunAndKeepsTheInput) {
  SONDRIX_SKIP_UNDER_WRAPPER("the children are POSIX programs (flac, false, sh), which a Windows program under wine cannot start");
  if (!HaveProgram("flac")) GTEST_SKIP() << "flac is not installed";
  TempDir dir;
  const std::string input = StereoWav(4410);
  struct Encoder {
    const char* command;
    int code;
  };
  for (const Encoder& e : {Encoder{"flac -s -o /nonexistent/x.flac -", 1}, Encoder{"false", 1},
                           Encoder{"sh -c \"kill -9 $$\"", 128 + SIGKILL}}) {
    for (const char* options : {"-nsat", "-vol 0.5", "-vol 0.5 -split 0:0:0.04"}) {
      SCOPED_TRACE(std::string(e.command) + " " + options);
      dir.Write("in.wav", input);
      std::vector<std::string> args = Words(options);
      args.insert(args.end(), {"-del", "-pipeout", e.command, "in.wav", "x.flac"});
      RunResult r = RunSondrix(dir, args);
      EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
      EXPECT_TRUE(EndsWith(r, "\n子プロセス停止(" + std::to_string(e.code) +
                                  ")\n\nパイプ出力のコマンドが失敗しました\n"))
          << FromCp932(r.err);
      // The first piece's encoder failed: no other piece was begun.
      EXPECT_FALSE(Contains(r, "出力ファイルを切り替えました")) << FromCp932(r.err);
      EXPECT_TRUE(dir.Read("in.wav") == input) << "the input was deleted";
    }
  }
}

TEST(Sinks, WriteFailureFailsTheRun) {
  SONDRIX_SKIP_UNDER_WRAPPER("/dev/full and ulimit -f are POSIX-only");
  TempDir dir;
  dir.Write("in.wav", StereoWav(44100));
  // A device that is always full.
  RunResult full = RunSondrix(dir, {"-vol", "0.5", "-nochkhdd", "in.wav", "/dev/full"});
  EXPECT_EQ(full.exit_status, 1) << FromCp932(full.err);
  EXPECT_FALSE(Contains(full.err, "終了しました(sondrix)"));
  // A file size limit of 51200 bytes: the fourth 16 KB block is cut short,
  // the next write fails outright.
  std::string cmd = "ulimit -f 100; exec \"$0\" -vol 0.5 -buf 16 -nochkhdd in.wav out.wav";
  RunResult limited = RunProgram(dir, {"sh", "-c", cmd, SondrixBinary()});
  EXPECT_EQ(limited.exit_status, 1) << FromCp932(limited.err);
  EXPECT_TRUE(Contains(limited.err, "出力の書き込みに失敗しました")) << FromCp932(limited.err);
  EXPECT_FALSE(Contains(limited.err, "終了しました(sondrix)"));
}

// "-" names standard output on the output side too: "- -" is a filter in a
// pipe, and the two are no same-named files to move aside.
TEST(Sinks, DashAsOutputIsStandardOutput) {
  TempDir dir;
  std::vector<int16_t> samples;
  const std::string wav = StereoWav(3000, &samples);
  for (const char* in : {"-", "in.wav"}) {
    SCOPED_TRACE(in);
    dir.Write("in.wav", wav);
    RunResult r = RunSondrix(dir, {"-vol", "0.5", in, "-"}, {.stdin_data = wav});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    ParsedWav out = ParseWav(r.out);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(Samples16(out.data), Half(samples));
    EXPECT_TRUE(Contains(r.err, "標準出力\n")) << FromCp932(r.err);
    EXPECT_FALSE(Contains(r.err, "同じ")) << FromCp932(r.err);
    EXPECT_FALSE(dir.Exists("-"));
    EXPECT_FALSE(dir.Exists("in.bkp"));
  }
}

TEST(Sinks, DashDashFiltersBetweenRealDecoderAndEncoder) {
  SONDRIX_SKIP_UNDER_WRAPPER("the pipe's ends are POSIX programs (ffmpeg, flac)");
  if (!HaveProgram("ffmpeg") || !HaveProgram("flac")) GTEST_SKIP() << "ffmpeg or flac is not installed";
  TempDir dir;
  dir.Write("in.wav", StereoWav(44100));
  const std::string pipeline =
      "ffmpeg -loglevel error -i in.wav -f wav - | \"$0\" -iir_hpf 80 - - 2>run.log | flac -s -o out.flac -";
  RunResult r = RunProgram(dir, {"sh", "-c", pipeline, SondrixBinary()});
  ASSERT_EQ(r.exit_status, 0) << r.err << FromCp932(dir.Read("run.log"));
  RunResult back = RunProgram(dir, {"flac", "-s", "-d", "-o", "back.wav", "out.flac"});
  ASSERT_EQ(back.exit_status, 0) << back.err;
  ParsedWav out = ParseWav(dir.Read("back.wav"));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.data.size(), 44100u * 4);
  EXPECT_FALSE(dir.Exists("-"));
}

TEST(Sinks, StdinToStdoutCarriesOneHeaderWithTheEstimate) {
  TempDir dir;
  std::vector<int16_t> samples;
  std::string wav = StereoWav(3000, &samples);
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-addspc", "0.01", "0.02", "stdin", "stdout"},
                           {.stdin_data = wav});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  ParsedWav out = ParseWav(r.out);
  ASSERT_TRUE(out.ok) << out.error;
  // Head and tail silence: 0.01 s and 0.02 s of 176400 bytes a second.
  const size_t head = 1764, tail = 3528, data = samples.size() * 2;
  EXPECT_EQ(out.data.size(), head + data + tail);
  EXPECT_EQ(out.data_size, head + data + tail);  // the estimate, exact here
  EXPECT_EQ(out.data.substr(0, head), std::string(head, '\0'));
  EXPECT_EQ(Samples16(out.data.substr(head, data)), Half(samples));
  EXPECT_EQ(out.data.substr(head + data), std::string(tail, '\0'));
  EXPECT_EQ(r.out.find("RIFF", 4), std::string::npos);  // exactly one header
  EXPECT_TRUE(Contains(r.err, "無音部付加 0 秒\n"));
}

TEST(Sinks, PostRunCommandRunsOncePerFileAndNeverWritesToStdout) {
  SONDRIX_SKIP_UNDER_WRAPPER("the child is a POSIX program (sh), which a Windows program under wine cannot start");
  TempDir dir;
  dir.Write("in.wav", StereoWav(44100 * 3 + 22050));  // 3.5 s: four pieces
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-split", "1", "-exec_nowin",
                                 "sh -c \"echo ran >> runs.txt; echo to-stdout\"", "in.wav",
                                 "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(r.out.empty());
  std::string runs;
  for (int i = 0; i < 300 && runs.size() < 16; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    runs = dir.Read("runs.txt");
  }
  EXPECT_EQ(runs, "ran\nran\nran\nran\n");
  EXPECT_NE(r.err.find("to-stdout"), std::string::npos);
}

TEST(Sources, RawNosignalAndMixedInputs) {
  TempDir dir;
  std::vector<int16_t> frames = {100, -100, 2000, -2000, 30001, -30001, 7, -7};
  dir.Write("raw.bin", std::string(100, 'j') + Pcm16(frames));
  WavSpec mono;
  mono.channels = 1;
  mono.rate = 22050;
  dir.Write("in1.wav", BuildWav(mono, Pcm16({1000, 1000, 1000, 1000})));
  dir.Write("mix1.wav", BuildWav(mono, Pcm16({10, -20})));
  struct Case {
    std::vector<std::string> args;
    std::string stdin_data;
    std::string expected_data;
  };
  const Case cases[] = {
      {{"-vol", "0.5", "-headofs", "100", "44100", "2", "16", "raw.bin", "out.wav"}, "",
       Pcm16(Half(frames))},
      {{"-vol", "0.5", "-headofs", "100", "44100", "2", "16", "stdin", "out.wav"},
       std::string(100, 'j') + Pcm16(frames), Pcm16(Half(frames))},
      {{"-nosignal", "2", "8000", "1", "8", "nosignal", "out.wav"}, "",
       std::string(16000, static_cast<char>(128))},
      {{"-mixfile", "0.5", "2", "mix1.wav", "in1.wav", "out.wav"}, "",
       Pcm16({520, 460, 1000, 1000})},
  };
  for (const Case& c : cases) {
    RunResult r = RunSondrix(dir, c.args, {.stdin_data = c.stdin_data});
    ASSERT_EQ(r.exit_status, 0) << c.args[c.args.size() - 2] << FromCp932(r.err);
    ParsedWav out = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.data, c.expected_data) << c.args[c.args.size() - 2];
  }
}

TEST(Sources, MixingFileOfAnotherFormatIsRefused) {
  TempDir dir;
  WavSpec mono;
  mono.channels = 1;
  dir.Write("in.wav", StereoWav(4410));
  dir.Write("mono.wav", BuildWav(mono, Pcm16(std::vector<int16_t>(200, 5))));
  RunResult r = RunSondrix(dir, {"-mixfile", "1", "1", "mono.wav", "in.wav", "o.wav"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r.err, "フォーマットが異なります")) << FromCp932(r.err);
  // After the mix-down to mono the same file fits.
  RunResult mixed = RunSondrix(dir, {"-mix", "50", "-mixfile", "1", "1", "mono.wav", "in.wav", "o.wav"});
  EXPECT_EQ(mixed.exit_status, 0) << FromCp932(mixed.err);
}

TEST(Sources, MixingFileMatchesTheSamplesBeforeResampling) {
  TempDir dir;
  WavSpec s48;
  s48.rate = 48000;
  dir.Write("in.wav", BuildWav(s48, Pcm16(std::vector<int16_t>(9600, 100))));
  dir.Write("mix48.wav", BuildWav(s48, Pcm16(std::vector<int16_t>(200, 5))));
  dir.Write("mix44.wav", BuildWav(WavSpec{}, Pcm16(std::vector<int16_t>(200, 5))));
  RunResult ok = RunSondrix(dir, {"-rsmp", "-mixfile", "1", "1", "mix48.wav", "in.wav", "o.wav"});
  EXPECT_EQ(ok.exit_status, 0) << FromCp932(ok.err);
  EXPECT_FALSE(Contains(ok.err, "に変換して混ぜます")) << FromCp932(ok.err);
  // A file at the output's rate is converted to the input's, where it joins.
  RunResult other = RunSondrix(dir, {"-rsmp", "-mixfile", "1", "1", "mix44.wav", "in.wav", "o.wav"});
  EXPECT_EQ(other.exit_status, 0) << FromCp932(other.err);
  EXPECT_TRUE(Contains(other.err, "ミキシングファイルを 44100 Hz から 48000 Hz に変換して混ぜます\n"))
      << FromCp932(other.err);
}

// A stream of unknown length, as a recorder writes it: the run reads on until
// the stream ends.
std::string OpenEndedWav(size_t frames) {
  return BuildWav({.data_size = 0}, Pcm16(Sine16(441.0, 20001.0, 44100, frames, 2)));
}

// Runs sondrix reading a stdin that stays open (the run waits for input),
// interrupts it once its stderr shows ready (the run is under way, with its
// handler in place), and returns its stderr and wait status.
struct Interrupted {
  std::string err;
  int status = 0;
};

Interrupted RunAndInterrupt(const TempDir& dir, const std::vector<std::string>& args,
                            const std::string& stdin_data, bool whole_group,
                            const std::string& ready, const std::vector<std::string>& env = {}) {
  int in[2], err[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = StartSondrix(args, in[0], -1, err[1], {.cwd = dir.path(), .env = env, .own_group = true});
  close(in[0]);
  close(err[1]);
  EXPECT_EQ(write(in[1], stdin_data.data(), stdin_data.size()),
            static_cast<ssize_t>(stdin_data.size()));
  Interrupted result;
  char buf[4096];
  ssize_t got = 1;
  while (!Contains(result.err, ready) && got > 0) {
    got = read(err[0], buf, sizeof buf);
    if (got > 0) result.err.append(buf, static_cast<size_t>(got));
  }
  EXPECT_TRUE(Contains(result.err, ready)) << "the run ended first: " << FromCp932(result.err);
  kill(whole_group ? -pid : pid, SIGINT);
  result.err += ReadToEnd(err[0]);
  close(err[0]);
  close(in[1]);
  waitpid(pid, &result.status, 0);
  return result;
}

// Pieces a silence ends (and a head cut at a silence) get a header that
// announces more than follows: each known encoder is told so (its flag from
// the encoder table), so none warns, and every piece decodes cleanly.
TEST(PipeOutput, SilencePiecesReachEveryEncoderWithoutAWarning) {
  SONDRIX_SKIP_UNDER_WRAPPER("the encoders are POSIX programs, which a Windows program under wine cannot start");
  for (const char* tool : {"flac", "lame", "sox", "ffmpeg"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempDir dir;
  // Tone, a second of silence, tone: two pieces at the silence.
  std::vector<int16_t> s = Sine16(441.0, 12000.0, 44100, 44100 * 3, 2);
  std::fill(s.begin() + 2 * 44100, s.begin() + 4 * 44100, 0);
  dir.Write("in.wav", BuildWav(WavSpec{}, Pcm16(s)));
  for (const char* command : {"flac -s -f -o %a.flac -", "sox -q -t wav - %a.s.wav", "lame --quiet - %a.mp3"}) {
    for (const char* mode : {"-nosound 0.5 300", "-headcutting 300"}) {
      SCOPED_TRACE(std::string(command) + " " + mode);
      RunProgram(dir, {"sh", "-c", "rm -f out*"});
      std::vector<std::string> args = Words(std::string("-silent ") + mode);
      args.insert(args.end(), {"-pipeout", command, "in.wav", "out.wav"});
      RunResult r = RunSondrix(dir, args);
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      EXPECT_EQ(r.err.find("WARN"), std::string::npos) << FromCp932(r.err);
      RunResult files = RunProgram(dir, {"sh", "-c", "ls out*"});
      ASSERT_FALSE(files.out.empty());
      for (const std::string& file : Words(files.out)) {
        RunResult check = RunProgram(dir, {"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"});
        EXPECT_EQ(check.exit_status, 0) << file;
        EXPECT_EQ(check.err, "") << file;
      }
    }
  }
}

TEST(Interrupt, FilterRunPrintsTheForcedStopAndEndsBySignal) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX SIGINT is no console interrupt for a program under wine");
  TempDir dir;
  std::string wav = OpenEndedWav(1000);
  Interrupted r = RunAndInterrupt(dir, {"-vol", "0.5", "stdin", "out.wav"}, wav, false, "変換を開始します");
  ASSERT_TRUE(WIFSIGNALED(r.status)) << FromCp932(r.err);
  EXPECT_EQ(WTERMSIG(r.status), SIGINT);
  EXPECT_TRUE(Contains(r.err, "\n強制停止しました\n")) << FromCp932(r.err);
}

TEST(Interrupt, TheEnglishRunSaysItWasStopped) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX SIGINT is no console interrupt for a program under wine");
  TempDir dir;
  Interrupted r = RunAndInterrupt(dir, {"-vol", "0.5", "stdin", "out.wav"}, OpenEndedWav(1000), false,
                                  "converting", kEnglishEnv);
  ASSERT_TRUE(WIFSIGNALED(r.status)) << r.err;
  EXPECT_TRUE(Contains(r.err, "\nstopped by an interrupt\n")) << r.err;
  EXPECT_FALSE(Contains(r.err, "強制停止")) << r.err;
}

// Ctrl-C at a terminal reaches the whole process group: the encoder runs in
// a group of its own, so it is not cut off but reads the end of its input.
TEST(Interrupt, CtrlCReachesSondrixAloneAndThePipeChildFinishes) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX SIGINT is no console interrupt for a program under wine");
  TempDir dir;
  std::string wav = OpenEndedWav(1000);
  Interrupted r =
      RunAndInterrupt(dir, {"-vol", "0.5", "-pipeout", "cat", "stdin", "x.flac"}, wav, true, "変換を開始します");
  ASSERT_TRUE(WIFSIGNALED(r.status)) << FromCp932(r.err);
  EXPECT_EQ(WTERMSIG(r.status), SIGINT);
  EXPECT_TRUE(Contains(r.err, "\n子プロセス停止(0)\n\n強制停止しました\n")) << FromCp932(r.err);
}

// Interrupted while it feeds a real encoder, the run closes the pipe first
// and waits for the encoder: each file decodes without an error and holds
// the start of what the whole run would have given.
TEST(Interrupt, EncodersFinishTheirFileOnAnInterrupt) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX SIGINT is no console interrupt for a program under wine");
  for (const char* tool : {"flac", "lame", "sox", "ffmpeg"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempDir dir;
  const size_t frames = 44100 * 3;
  dir.Write("in.wav", StereoWav(frames));
  ASSERT_EQ(RunWith(dir, "-silent -vol 0.5", "in.wav", "ref.wav").exit_status, 0);
  const std::string whole = ParseWav(dir.Read("ref.wav")).data;
  struct Case {
    const char* command;
    const char* file;
    bool lossless;
  };
  for (const Case& c : {Case{"flac -s -f -o %a.flac -", "x.wav.flac", true},
                        Case{"lame --quiet - %a.mp3", "x.wav.mp3", false},
                        Case{"sox -q -t wav - %a.sox.wav", "x.wav.sox.wav", true}}) {
    SCOPED_TRACE(c.command);
    // Standard input stays open: the run is waiting for more when Ctrl-C comes.
    Interrupted r = RunAndInterrupt(dir, {"-vol", "0.5", "-pipeout", c.command, "stdin", "x.wav"},
                                    OpenEndedWav(frames), true, "変換を開始します");
    ASSERT_TRUE(WIFSIGNALED(r.status)) << FromCp932(r.err);
    EXPECT_EQ(WTERMSIG(r.status), SIGINT);
    EXPECT_TRUE(Contains(r.err, "\n子プロセス停止(0)\n")) << FromCp932(r.err);
    // ffmpeg names any damage in the stream it decodes.
    RunResult check = RunProgram(dir, {"ffmpeg", "-v", "error", "-i", c.file, "-f", "null", "-"});
    EXPECT_EQ(check.exit_status, 0);
    EXPECT_EQ(check.err, "") << c.file;
    if (!c.lossless) continue;
    RunResult back = RunProgram(dir, {"sox", c.file, "-t", "wav", "back.wav"});
    ASSERT_EQ(back.exit_status, 0) << back.err;
    EXPECT_EQ(back.err, "");  // no "header says more than the file holds"
    const std::string got = ParseWav(dir.Read("back.wav")).data;
    EXPECT_GT(got.size(), 0u);
    EXPECT_TRUE(got.size() <= whole.size() && whole.compare(0, got.size(), got) == 0);
    if (std::string(c.file).find(".flac") != std::string::npos) {
      EXPECT_EQ(RunProgram(dir, {"flac", "-t", "-s", c.file}).exit_status, 0);
    }
  }
}

// Ctrl-C while the encoder of a finished piece is waited for at a split:
// that piece is whole, and no further piece (or encoder) is begun.
TEST(Interrupt, NoPieceBeginsAfterAnInterruptAtASplit) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX SIGINT is no console interrupt for a program under wine");
  if (!HaveProgram("flac")) GTEST_SKIP() << "flac is not installed";
  TempDir dir;
  dir.Write("in.wav", StereoWav(44100 * 6));
  // The encoder says on our stderr when it has finished and lingers. Its
  // line may land inside a progress line of ours: no line start is looked for.
  Interrupted r = RunAndInterrupt(
      dir, {"-vol", "0.5", "-split", "2", "-pipeout",
            "sh -c \"flac -s -f -o %a.flac -; echo lingering >&2; sleep 0.5\"", "in.wav", "x.wav"},
      "", false, "lingering\n");
  ASSERT_TRUE(WIFSIGNALED(r.status)) << FromCp932(r.err);
  EXPECT_EQ(WTERMSIG(r.status), SIGINT);
  EXPECT_EQ(RunProgram(dir, {"flac", "-t", "-s", "x-000.wav.flac"}).exit_status, 0);
  EXPECT_FALSE(dir.Exists("x-001.wav.flac"));
  EXPECT_FALSE(Contains(r.err, "出力ファイルを切り替えました")) << FromCp932(r.err);
}

TEST(Interrupt, PlainCopyHasNoHandler) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX SIGINT is no console interrupt for a program under wine");
  TempDir dir;
  dir.Write("in.wav", StereoWav(441000));
  // The child never reads: the copy waits on the full pipe when interrupted.
  // The pipe is let go and the child waited for; it is killed at the bound
  // (the copy's write then fails), and the interrupt still ends the run.
  Interrupted r =
      RunAndInterrupt(dir, {"-pipeout", "sleep 30", "in.wav", "x.flac"}, "", true, "コピーを開始します");
  ASSERT_TRUE(WIFSIGNALED(r.status)) << FromCp932(r.err);
  EXPECT_EQ(WTERMSIG(r.status), SIGINT);
  EXPECT_TRUE(Contains(r.err, "フィルタ処理: 無")) << FromCp932(r.err);
  EXPECT_FALSE(Contains(r.err, "強制停止しました")) << FromCp932(r.err);
}

}  // namespace
}  // namespace sondrix::test
