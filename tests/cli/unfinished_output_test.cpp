// Runs that end before their output is finished: interrupted by a signal,
// stopped by a full disk or a file size limit, or at the largest size a WAV
// file can state. Every file they leave is a valid WAV file of the whole
// frames written, and the input is never lost.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

const std::vector<std::string> kJapanese = {"SONDRIX_CHARSET=cp932", "SONDRIX_LANG=ja"};

// 16-bit stereo frames that all differ, so a prefix check sees every frame.
std::string CountingFrames(size_t frames) {
  std::vector<int16_t> samples(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    samples[2 * i] = static_cast<int16_t>(static_cast<uint16_t>(i * 7));
    samples[2 * i + 1] = static_cast<int16_t>(static_cast<uint16_t>(i >> 13));
  }
  return Pcm16(samples);
}

// A WAV file whose header states exactly the whole frames the file holds.
testing::AssertionResult IsWholeWav(const std::string& bytes) {
  ParsedWav w = ParseWav(bytes);
  if (!w.ok) return testing::AssertionFailure() << "no WAV file: " << w.error;
  if (bytes.size() < 44 || w.data_size != bytes.size() - 44 || w.riff_size != w.data_size + 36)
    return testing::AssertionFailure() << "header states " << w.data_size << " data bytes (RIFF "
                                       << w.riff_size << ") in a file of " << bytes.size();
  if (w.block_align == 0 || w.data_size % w.block_align != 0)
    return testing::AssertionFailure() << w.data_size << " bytes are no whole frames of "
                                       << w.block_align;
  return testing::AssertionSuccess();
}

testing::AssertionResult IsPrefixOf(const std::string& part, const std::string& whole) {
  if (part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << part.size() << " bytes are not the start of the "
                                     << whole.size() << " expected";
}

off_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

std::vector<std::string> FilesIn(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file output is written under a temporary name beside its own
// (name.<pid>.<n>.tmp) until it takes its name: the size written so far.
off_t WrittenSoFar(const TempDir& dir, const std::string& name) {
  off_t size = SizeOf(dir.File(name));
  for (const std::string& file : FilesIn(dir.path())) {
    if (file.size() > name.size() + 4 && file.compare(0, name.size() + 1, name + ".") == 0 &&
        file.compare(file.size() - 4, 4, ".tmp") == 0) {
      size = std::max(size, SizeOf(dir.File(file)));
    }
  }
  return size;
}

struct Stopped {
  int status = 0;
  bool interrupted = false;  // false: the run ended before it could be
  std::string err;
};

// Starts sondrix in dir with stdin_data on a pipe kept open (a recorder that
// goes on), and sends sig once ready(stderr so far) holds. The run prints a
// progress line after every block onto a one-page pipe that is read only
// between checks, so it cannot get more than a page of lines past a check,
// nor end before the signal. After the signal the pipe is left full until
// reacted() holds (the handler has done its work, which then stops the
// run's writes) or the process has ended.
Stopped InterruptWhen(const TempDir& dir, const std::vector<std::string>& args, int sig,
                      const std::function<bool(const std::string&)>& ready,
                      const std::function<bool()>& reacted, const std::string& stdin_data = "") {
  int in[2], err[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  EXPECT_GT(fcntl(err[1], F_SETPIPE_SZ, 4096), 0);
  const pid_t pid =
      StartSondrix(args, in[0], -1, err[1], {.cwd = dir.path(), .env = kJapanese});
  close(in[0]);
  close(err[1]);
  // Fed beside the reading of stderr: either pipe may fill first.
  signal(SIGPIPE, SIG_IGN);
  std::thread feed([&] {
    for (size_t at = 0; at < stdin_data.size();) {
      const ssize_t put = write(in[1], stdin_data.data() + at, stdin_data.size() - at);
      if (put <= 0) break;
      at += static_cast<size_t>(put);
    }
  });
  Stopped r;
  char buf[4096];
  ssize_t got = 1;
  while (!(r.interrupted = ready(r.err)) && got > 0) {
    got = read(err[0], buf, sizeof buf);
    if (got > 0) r.err.append(buf, static_cast<size_t>(got));
  }
  bool reaped = false;
  if (r.interrupted) {
    kill(pid, sig);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reacted() && !(reaped = waitpid(pid, &r.status, WNOHANG) == pid) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  } else {
    kill(pid, SIGKILL);  // ended, or stderr closed before it was ready
  }
  r.err += ReadToEnd(err[0]);
  close(err[0]);
  feed.join();
  close(in[1]);
  if (!reaped) waitpid(pid, &r.status, 0);
  return r;
}

// Interrupted file runs, split runs and a run fed by a recorder through
// standard input: each finished piece is whole, the piece being written is
// a valid file holding the start of what it would have held, and the
// process ends by the signal.
TEST(UnfinishedOutput, SignalsLeaveEveryFileValid) {
  SONDRIX_SKIP_UNDER_WRAPPER("POSIX signals are no console events for a program under wine");
  TempDir dir;
  const std::string data = CountingFrames(44100 * 240);  // 4 minutes, 42 MB
  const std::string input = BuildWav({}, data);
  dir.Write("in.wav", input);
  struct Case {
    int sig;
    std::vector<std::string> options;
    std::vector<std::string> pieces;  // the last one is being written
    bool stdin_fed = false;
  };
  const Case cases[] = {
      {SIGINT, {"-vol", "0.5"}, {"out.wav"}},
      {SIGTERM, {"-nsat"}, {"out.wav"}},  // plain copy
      {SIGHUP, {"-vol", "0.5", "-split", "60"}, {"out-000.wav", "out-001.wav"}},
      {SIGTERM, {"-nsat"}, {"out.wav"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options.back() + ", signal " + std::to_string(c.sig) +
                 (c.stdin_fed ? ", from stdin" : ""));
    std::vector<std::string> reference;
    if (c.stdin_fed) {
      reference = {data};
    } else {
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"-silent", "in.wav", "ref.wav"});
      RunResult ref = RunSondrix(dir, args);
      ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
      for (const std::string& piece : c.pieces)
        reference.push_back(ParseWav(dir.Read("ref" + piece.substr(3))).data);
    }
    // The pieces of the case before stay until this run's replace them: the
    // check for the mended file must not find them.
    for (const std::string& piece : c.pieces) unlink(dir.File(piece).c_str());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-buf", "4", "-del", c.stdin_fed ? "stdin" : "in.wav", "out.wav"});
    const std::string watched = c.pieces.back();
    // A recorder's first 2 MB are in; the run waits for more.
    const std::string fed = c.stdin_fed ? input.substr(0, 2 << 20) : std::string();
    Stopped r = InterruptWhen(
        dir, args, c.sig, [&](const std::string&) { return WrittenSoFar(dir, watched) > (1 << 20); },
        [&] { return IsWholeWav(dir.Read(c.pieces.back())); }, fed);
    ASSERT_TRUE(r.interrupted) << "the run ended first: " << FromCp932(r.err);
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status << FromCp932(r.err);
    EXPECT_EQ(WTERMSIG(r.status), c.sig);
    // The message belongs to the filter engine's handler.
    EXPECT_EQ(Contains(r.err, "\n強制停止しました\n"), c.options[0] != "-nsat" || c.stdin_fed)
        << FromCp932(r.err);
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      SCOPED_TRACE(c.pieces[i]);
      const std::string bytes = dir.Read(c.pieces[i]);
      ASSERT_TRUE(IsWholeWav(bytes));
      const std::string got = ParseWav(bytes).data;
      if (i + 1 < c.pieces.size()) {
        EXPECT_EQ(got, reference[i]);
      } else {
        EXPECT_GT(got.size(), 1u << 19);
        EXPECT_LT(got.size(), reference[i].size());
        EXPECT_TRUE(IsPrefixOf(got, reference[i]));
      }
    }
    EXPECT_EQ(dir.Read("in.wav"), input);
    for (const std::string& piece : c.pieces) unlink(dir.File(piece).c_str());
  }
}

// 16-bit stereo frames of even samples, all different: halved they stay
// exact.
std::string EvenFrames(size_t frames) {
  std::vector<int16_t> samples(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    samples[2 * i] = static_cast<int16_t>(static_cast<uint16_t>(i * 14));
    samples[2 * i + 1] = static_cast<int16_t>(static_cast<uint16_t>(0 - (i >> 2) * 2));
  }
  return Pcm16(samples);
}

// Each 16-bit sample at half its value.
std::string Halved(const std::string& pcm) {
  std::vector<int16_t> samples = Samples16(pcm);
  for (int16_t& v : samples) v = static_cast<int16_t>(v / 2);
  return Pcm16(samples);
}

struct Ended {
  int status = 0;
  bool hung = false;  // still running 30 s after the signal (then killed)
  double seconds = 0;  // from the signal to the end
  std::string err;
};

// Starts sondrix in dir on a pipe that the test keeps open and silent once
// `fed` is in (a recorder outside the run's process group that goes on),
// waits until the run has read all of it (the pipe is empty) or until
// ready() holds, then sends SIGINT. out: the run's standard output (-1:
// /dev/null).
Ended InterruptOnceRead(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& fed, int out = -1,
                        const std::function<bool()>& ready = nullptr) {
  int in[2], err[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = StartSondrix(args, in[0], out, err[1], {.cwd = dir.path(), .env = kJapanese});
  close(err[1]);
  Ended r;
  std::thread read_err([&] { r.err = ReadToEnd(err[0]); });
  signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> all_in{false};
  std::thread feed([&] {
    for (size_t at = 0; at < fed.size();) {
      const ssize_t put = write(in[1], fed.data() + at, fed.size() - at);
      if (put <= 0) return;
      at += static_cast<size_t>(put);
    }
    all_in = true;
  });
  auto read_all = [&] {
    int left = 1;
    return all_in && ioctl(in[0], FIONREAD, &left) == 0 && left == 0;
  };
  bool ended = false;
  while (!ended && !(ready ? ready() : read_all())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = waitpid(pid, &r.status, WNOHANG) == pid;
  }
  EXPECT_FALSE(ended) << "the run ended before it was interrupted";
  const auto signalled = std::chrono::steady_clock::now();
  if (!ended) kill(pid, SIGINT);
  const auto give_up = signalled + std::chrono::seconds(30);
  while (!ended && !(r.hung = std::chrono::steady_clock::now() > give_up)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = waitpid(pid, &r.status, WNOHANG) == pid;
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &r.status, 0);
  }
  close(in[0]);  // a feed still waiting fails now
  feed.join();
  read_err.join();
  close(err[0]);
  close(in[1]);
  return r;
}

// An interrupted recording from standard input keeps every frame it has
// read: the fill it was waiting to complete and the block it was holding
// go through the stages and out as at the end of the input, into a file
// the salvage finishes. Nothing that follows the conversion runs: no tail
// silence, no normalising, no fade, no post-run command.
TEST(UnfinishedOutput, InterruptKeepsEveryFrameRead) {
  SONDRIX_SKIP_UNDER_WRAPPER("POSIX signals are no console events for a program under wine");
  const size_t frames = 136710;  // 3.1 s: no whole number of blocks
  const std::string pcm = EvenFrames(frames);
  const std::string fed = BuildWav({.data_size = 0}, pcm);
  const std::vector<std::vector<std::string>> cases = {
      {"-buf", "4"},
      {"-buf", "256"},
      {"-buf", "16", "-addspc", "0", "1", "-normal", "1.0", "-fout", "1", "-exec_nowin", "true"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::string trace;
    for (const std::string& o : options) trace += o + " ";
    SCOPED_TRACE(trace);
    TempDir dir;
    std::vector<std::string> args = {"-vol", "0.5"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"stdin", "out.wav"});
    Ended r = InterruptOnceRead(dir, args, fed);
    ASSERT_FALSE(r.hung) << FromCp932(r.err);
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status << FromCp932(r.err);
    EXPECT_EQ(WTERMSIG(r.status), SIGINT);
    EXPECT_TRUE(Contains(r.err, "\n強制停止しました\n")) << FromCp932(r.err);
    EXPECT_FALSE(Contains(r.err, "コマンド実行")) << FromCp932(r.err);
    const std::string out = dir.Read("out.wav");
    ASSERT_TRUE(IsWholeWav(out));
    const std::string got = ParseWav(out).data;
    EXPECT_EQ(got.size() / 4, frames);
    EXPECT_TRUE(got == Halved(pcm)) << "the samples differ from the input's halves";
  }
}

// A split point among the frames in hand ends the run there: the piece
// being written holds all it was to hold, and no next piece is begun.
TEST(UnfinishedOutput, InterruptAtASplitPointInHandEndsThePieceThere) {
  SONDRIX_SKIP_UNDER_WRAPPER("POSIX signals are no console events for a program under wine");
  const std::string pcm = EvenFrames(136710);
  TempDir dir;
  // Blocks of 65536 frames: the second block and the fill after it hold the
  // split at 88200 frames (2 s).
  Ended r = InterruptOnceRead(dir, {"-vol", "0.5", "-buf", "256", "-split", "2", "stdin", "out.wav"},
                              BuildWav({.data_size = 0}, pcm));
  ASSERT_FALSE(r.hung) << FromCp932(r.err);
  ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status << FromCp932(r.err);
  EXPECT_EQ(WTERMSIG(r.status), SIGINT);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"out-000.wav"});
  const std::string out = dir.Read("out-000.wav");
  ASSERT_TRUE(IsWholeWav(out));
  EXPECT_TRUE(ParseWav(out).data == Halved(pcm.substr(0, 88200 * 4)))
      << ParseWav(out).data.size() / 4 << " frames, not the first 88200 halved";
}

// The text dump of standard input keeps its last chunk as well: every
// frame fed is a line. Its interrupt has no message of its own.
TEST(UnfinishedOutput, InterruptedTextDumpKeepsEveryFrameRead) {
  SONDRIX_SKIP_UNDER_WRAPPER("POSIX signals are no console events for a program under wine");
  const size_t frames = 136710;
  const std::string pcm = EvenFrames(frames);
  std::string lines;
  for (size_t i = 0; i < frames; ++i) {
    auto sample = [&](size_t at) {
      return static_cast<int16_t>(static_cast<uint8_t>(pcm[at]) | static_cast<uint8_t>(pcm[at + 1]) << 8);
    };
    char line[32];
    snprintf(line, sizeof line, "%5d %5d\r\n", sample(4 * i), sample(4 * i + 2));
    lines += line;
  }
  TempDir dir;
  Ended r = InterruptOnceRead(dir, {"-text", "-buf", "4", "stdin", "out.txt"},
                              BuildWav({.data_size = 0}, pcm));
  ASSERT_FALSE(r.hung) << FromCp932(r.err);
  ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status << FromCp932(r.err);
  EXPECT_EQ(WTERMSIG(r.status), SIGINT);
  EXPECT_FALSE(Contains(r.err, "強制停止しました")) << FromCp932(r.err);
  const std::string out = dir.Read("out.txt");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(frames));
  EXPECT_TRUE(out == lines) << "the lines differ from the input's samples";
}

// A run that cannot put out what it holds (its standard output is a pipe
// nobody reads, full in the middle of a block) is ended a second after the
// signal, as before: the watcher does not wait for it longer.
TEST(UnfinishedOutput, InterruptEndsAStuckRunAfterASecond) {
  SONDRIX_SKIP_UNDER_WRAPPER("POSIX signals are no console events for a program under wine");
  TempDir dir;
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const std::string fed = BuildWav({.data_size = 0}, EvenFrames(65536 * 4));
  // Blocks of 256 KB: half the 64 KB pipe held, the block's write waits.
  Ended r = InterruptOnceRead(dir, {"-vol", "0.5", "-buf", "256", "stdin", "stdout"}, fed, out[1],
                              [&] {
                                int held = 0;
                                return ioctl(out[0], FIONREAD, &held) == 0 && held > 32768;
                              });
  close(out[0]);
  close(out[1]);
  ASSERT_FALSE(r.hung) << FromCp932(r.err);
  ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status << FromCp932(r.err);
  EXPECT_EQ(WTERMSIG(r.status), SIGINT);
  EXPECT_TRUE(Contains(r.err, "\n強制停止しました\n")) << FromCp932(r.err);
  // It waited for the run before it ended it.
  EXPECT_GE(r.seconds, 1.0);
}

// Normalising rewrites the finished file in place: an interrupt there leaves
// a file that is whole but only partly normalised, and says so.
TEST(UnfinishedOutput, InterruptedInPlacePassNamesTheFile) {
  SONDRIX_SKIP_UNDER_WRAPPER("POSIX signals are no console events for a program under wine");
  TempDir dir;
  const std::string input = BuildWav({}, CountingFrames(44100 * 240));
  dir.Write("in.wav", input);
  // The in-place pass is the run's first copy. It rewrites a whole file, so
  // nothing there shows the handler at work: the pipe is read on at once.
  // (-nv keeps the progress lines out of the texts checked, and so nothing
  // holds the pass back.)
  Stopped r = InterruptWhen(
      dir, {"-nv", "-buf", "4", "-vol", "0.9", "-normal", "0.5", "in.wav", "out.wav"}, SIGINT,
      [](const std::string& err) { return Contains(err, "コピーを開始します"); }, [] { return true; });
  ASSERT_TRUE(r.interrupted) << FromCp932(r.err);
  ASSERT_TRUE(WIFSIGNALED(r.status)) << FromCp932(r.err);
  EXPECT_EQ(WTERMSIG(r.status), SIGINT);
  EXPECT_TRUE(Contains(r.err, "\nファイル out.wav は途中までしか処理されていません\n\n強制停止しました\n"))
      << FromCp932(r.err);
  const std::string out = dir.Read("out.wav");
  EXPECT_TRUE(IsWholeWav(out));
  EXPECT_EQ(out.size(), input.size());
}

// sondrix under sh, so that the shell can set a limit or mount a file system:
// script runs with "$0" as the program and "$@" as the arguments.
RunResult RunUnderShell(const TempDir& dir, const std::string& script,
                        const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sh", "-c", script, SondrixBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(dir, argv, {.env = kJapanese});
}

// A full disk (a 300 KB file system) and a file size limit (150 KB a file)
// stop the run with status 1 and leave every file it wrote valid: the
// finished pieces whole, the one it was writing with the frames it got.
TEST(UnfinishedOutput, FullDiskAndFileSizeLimitLeaveValidFiles) {
  SONDRIX_SKIP_UNDER_WRAPPER("ulimit -f and mount namespaces are POSIX-only");
  const bool tmpfs = RunProgram(TempDir(), {"unshare", "-rm", "true"}).exit_status == 0;
  TempDir dir;
  const std::string input = BuildWav({}, Pcm16(Sine16(441, 9000, 44100, 44100 * 3, 2)));
  dir.Write("in.wav", input);
  struct Case {
    std::vector<std::string> options;
    size_t finished = 0;  // pieces that fit the 300 KB
  };
  const Case cases[] = {
      {{"-nsat"}},                         // copied inside the kernel
      {{"-normal", "0.5"}},                // copied through memory (and normalised)
      {{"-vol", "0.5"}},                   // filter engine
      {{"-vol", "0.5", "-split", "1"}, 1}, // pieces
      {{"-nsat", "-addspc", "0", "5"}},    // the tail silence
  };
  // The files written into out/ are kept in kept/ once the run has ended.
  const std::string keep = "; s=$?; cp out/* kept/; exit $s";
  std::vector<std::pair<std::string, std::string>> limits = {
      {"ulimit -f 150", "(ulimit -f 150; exec \"$0\" \"$@\")" + keep}};
  if (tmpfs) {
    limits.push_back({"300 KB tmpfs", "exec unshare -rm sh -c 'mount -t tmpfs -o size=300k none out "
                                      "&& { \"$0\" \"$@\"" + keep + "; }' \"$0\" \"$@\""});
  }
  for (const auto& [limit, script] : limits) {
    for (const Case& c : cases) {
      SCOPED_TRACE(limit + ": " + c.options[0] + " " + c.options.back());
      RunProgram(dir, {"rm", "-rf", "out", "kept"});
      ASSERT_EQ(mkdir(dir.File("out").c_str(), 0755), 0);
      ASSERT_EQ(mkdir(dir.File("kept").c_str(), 0755), 0);
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"-silent", "in.wav", "ref.wav"});
      RunResult ref = RunSondrix(dir, args);
      ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
      args.back() = "out/o.wav";
      args.insert(args.begin(), "-nochkhdd");
      RunResult r = RunUnderShell(dir, script, args);
      EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
      EXPECT_TRUE(Contains(r.err, "出力の書き込みに失敗しました")) << FromCp932(r.err);
      const std::vector<std::string> kept = FilesIn(dir.File("kept"));
      ASSERT_FALSE(kept.empty());
      for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i]);
        const std::string bytes = dir.Read("kept/" + kept[i]);
        ASSERT_TRUE(IsWholeWav(bytes));
        const std::string whole = ParseWav(dir.Read("ref" + kept[i].substr(1))).data;
        const std::string got = ParseWav(bytes).data;
        if (limit != "ulimit -f 150" && i < c.finished) {
          EXPECT_EQ(got, whole);
        } else {
          EXPECT_TRUE(IsPrefixOf(got, whole));
        }
      }
      EXPECT_EQ(dir.Read("in.wav"), input);
    }
  }
  if (!tmpfs) GTEST_SKIP() << "the file size limit was tried; no mount namespace for a full tmpfs";
}

// A 16-bit stereo file whose data chunk announces `data_size` bytes, made
// sparse: it takes no room on the disk.
void WriteSparseWav(const TempDir& dir, const std::string& name, uint32_t data_size) {
  dir.Write(name, BuildWav({.data_size = data_size}, ""));
  ASSERT_EQ(truncate(dir.File(name).c_str(), 44 + static_cast<off_t>(data_size)), 0);
}

// A plain copy whose output passes the 4 GB a RIFF header can state (with
// or without the added silence that takes it past) is written as RF64: the
// report says so and the header reserves the room of ds64 in front of the
// format. Stopped here early by a file size limit, the file is whole.
TEST(WavLimit, CopyPastTheLimitIsWrittenAsRf64) {
  SONDRIX_SKIP_UNDER_WRAPPER("ulimit -f is POSIX-only");
  TempDir dir;
  struct Case {
    uint32_t data_size;
    const char* addspc;  // head and tail seconds
  };
  for (const Case& c : {Case{0xFFFFFFF0u, "0"}, Case{0xFFFF0000u, "1"}}) {
    SCOPED_TRACE(c.data_size);
    WriteSparseWav(dir, "in.wav", c.data_size);
    RunResult r = RunUnderShell(dir, "ulimit -f 100; exec \"$0\" \"$@\"",
                                {"-silent", "-nochkhdd", "-addspc", c.addspc, c.addspc, "in.wav", "out.wav"});
    EXPECT_TRUE(Contains(r, "出力ファイルが 4 GB を越えるため RF64 で書きます\n")) << FromCp932(r.err);
    const std::string bytes = dir.Read("out.wav");
    ASSERT_GT(bytes.size(), 88u);
    EXPECT_EQ(bytes.substr(12, 8), std::string("JUNK\x1c\0\0\0", 8));
    EXPECT_EQ(bytes.substr(48, 4), "fmt ");
    EXPECT_EQ(bytes.substr(72, 4), "data");
    EXPECT_EQ(Le32At(bytes, 76), bytes.size() - 80);
  }
  // Just below the limit the copy goes ahead (stopped here by a small file
  // size limit, which leaves a valid file).
  SONDRIX_SKIP_UNDER_WRAPPER("ulimit -f is POSIX-only");
  WriteSparseWav(dir, "in.wav", 0xFFFFFFD8u);  // the largest whole frames
  RunResult r = RunUnderShell(dir, "ulimit -f 100; exec \"$0\" \"$@\"",
                              {"-silent", "-nochkhdd", "in.wav", "out.wav"});
  EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
  EXPECT_TRUE(IsWholeWav(dir.Read("out.wav")));
}

// A directory of the tmpfs /dev/shm, removed with its files at the end.
class MemoryDir {
 public:
  MemoryDir() {
    char tmpl[] = "/dev/shm/sondrix-test-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~MemoryDir() {
    if (!path_.empty()) RunProgram(TempDir(), {"rm", "-rf", path_});
  }
  MemoryDir(const MemoryDir&) = delete;
  MemoryDir& operator=(const MemoryDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The filter engine finds the limit as it writes: the file's data moves up
// for the ds64 chunk at its end and it becomes RF64. The 4 GB go to memory:
// written to the disk, they would hold up every other test that uses it.
TEST(WavLimit, FilterRunPastTheLimitBecomesRf64) {
  SONDRIX_SKIP_UNDER_SANITIZER("it writes 4 GB");
  SONDRIX_SKIP_UNDER_WRAPPER("4 GB through wine take longer than a run may last");
  struct statvfs fs;
  if (statvfs("/dev/shm", &fs) != 0 || static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < (5ull << 30))
    GTEST_SKIP() << "no tmpfs /dev/shm with 5 GB free for the 4 GB output";
  MemoryDir memory;
  ASSERT_FALSE(memory.path().empty());
  TempDir dir;
  WriteSparseWav(dir, "in.wav", 0xFFFFFFF0u);
  const std::string out = memory.path() + "/out.wav";
  // Read to its end, the input has no length the run could plan RF64 for.
  RunResult r = RunSondrix(dir, {"-silent", "-nochkhdd", "-endless", "-vol", "0.5", "in.wav", out},
                           {.timeout_seconds = 110});
  EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "\n出力ファイル " + out + " が 4 GB を越えたため、RF64 に書き直しました\n"))
      << FromCp932(r.err);
  int fd = open(out.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string header(80, '\0');
  ASSERT_EQ(read(fd, header.data(), 80), 80);
  close(fd);
  const uint64_t size = static_cast<uint64_t>(SizeOf(out));
  ASSERT_EQ(size, 80 + 0xFFFFFFF0ull);
  EXPECT_EQ(header.substr(0, 20), std::string("RF64\xff\xff\xff\xffWAVEds64\x1c\0\0\0", 20));
  auto le64 = [&](size_t at) { return Le32At(header, at) | (uint64_t{Le32At(header, at + 4)} << 32); };
  EXPECT_EQ(le64(20), size - 8);
  EXPECT_EQ(le64(28), 0xFFFFFFF0ull);
  EXPECT_EQ(le64(36), 0xFFFFFFF0ull / 4);
  EXPECT_EQ(header.substr(48, 4), "fmt ");
  EXPECT_EQ(header.substr(72, 8), std::string("data\xff\xff\xff\xff", 8));
}

// A file that ends inside a frame (a recording cut off): every path writes
// the whole frames only, the file and the stream alike.
TEST(WholeFrames, PartialLastFrameIsDropped) {
  TempDir dir;
  const std::string data = Pcm16(Sine16(441, 9000, 44100, 250, 2));  // 1000 bytes
  // The header announces 250 frames; the file ends 2 bytes into the last.
  dir.Write("in.wav", BuildWav({.data_size = 1000}, data.substr(0, 998)));
  struct Case {
    const char* options;
    uint32_t tail;       // bytes of added silence
    bool copied = true;  // the data passes unchanged
  };
  for (const Case& c : {Case{"-nsat", 0}, Case{"-nsat -buf 4", 0}, Case{"-nsat -addspc 0 0.001", 176},
                        Case{"-phinv", 0, false}}) {
    for (const std::string out : {"out.wav", "stdout"}) {
      SCOPED_TRACE(std::string(c.options) + " to " + out);
      RunResult r = RunWith(dir, std::string("-silent ") + c.options, "in.wav", out);
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      const std::string bytes = out == "stdout" ? r.out : dir.Read(out);
      if (out != "stdout") {
        EXPECT_TRUE(IsWholeWav(bytes));
      }
      ASSERT_EQ(bytes.size(), 44 + 996 + c.tail);
      if (c.copied) {
        EXPECT_EQ(bytes.substr(44, 996), data.substr(0, 996));
      }
    }
  }
}

}  // namespace
}  // namespace sondrix::test
