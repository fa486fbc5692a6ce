#include "output/child_process.h"
#include "output/interrupt.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "output/output_sink.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "settings/run_settings.h"
#include "support/capture.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

using test::OpenDescriptorCount;

using Clock = std::chrono::steady_clock;

// Waits (bounded) until the child has ended by itself.
int WaitForExit(int pid) {
  // Polls up to 500 times at 10 ms, so about 5 s in all. A child that outlives this yields
  // kStillActive, which then fails the caller's comparison with an exit code.
  int code = kStillActive;
  for (int i = 0; i < 500 && code == kStillActive; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    code = ChildExitCode(pid);
  }
  return code;
}

// True once the process is gone entirely (not even a zombie).
bool ProcessGone(int pid) {
  // A zombie gets all 300 rounds of 10 ms to be reaped, while a process in another state is given
  // up on once i passes 200. Success is the stat file no longer opening.
  for (int i = 0; i < 300; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself contain spaces or parentheses, so the
    // last ')' is the anchor. In "123 (sh) S 1" the state letter sits two characters after it. A
    // line cut short because the process vanished during the read gives '?', and the next round
    // decides.
    size_t close = line.rfind(')');
    char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
    if (state != 'Z' && i > 200) return false;  // still running after 3 s
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunSettings();
    // Writing to a pipe without a reader raises SIGPIPE, whose default action ends the process.
    // The broken-pipe test needs WriteBlock to return false instead.
    IgnoreWriteSignals();
  }
};

TEST_F(ChildProcessTest, PipeChildReceivesTheStreamAndReportsItsExitCode) {
  test::TempDir dir;
  std::string out = dir.File("copy.bin");
  ChildProcess child;
  FileHandle w = kNoFile;
  // The argument after the script becomes $0 and the next one $1, so the path reaches the shell
  // without being quoted into the script.
  ASSERT_TRUE(SpawnPipeChild({"sh", "-c", "cat > \"$1\"; exit 3", "sh", out}, child, w, 65536,
                             nullptr));
  ASSERT_NE(w, kNoFile);
  ASSERT_GT(child.hProcess, 0);
  // 300000 bytes are far more than the 65536 requested for the pipe, so the write can complete
  // only while cat drains it. The factor 7 is odd, so the pattern runs through all 256 byte
  // values, zero included, before it repeats.
  std::string data(300000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  uint32_t written = 0;
  ASSERT_TRUE(WriteBlock(w, data.data(), static_cast<uint32_t>(data.size()), written, false, true,
                         child));
  EXPECT_EQ(written, data.size());
  CloseFile(w);
  // Capturing starts after the write, so the text compared below is what StopChild itself prints,
  // with the shell's exit status 3 in the parentheses.
  test::FdCapture err;
  EXPECT_EQ(StopChild(child, true), 1);
  EXPECT_EQ(err.Stop(), test::Cp932("\n子プロセス停止(3)\n"));
  EXPECT_EQ(test::ReadWholeFile(out), data);
}

TEST_F(ChildProcessTest, StopChildDoesNothingWithoutChildOrPipeFlag) {
  ChildProcess none;
  test::FdCapture err;
  EXPECT_EQ(StopChild(none, true), 1);
  ChildProcess child;
  FileHandle w = kNoFile;
  ASSERT_TRUE(SpawnPipeChild({"sleep", "30"}, child, w, 0, nullptr));
  auto start = Clock::now();
  // Without the pipe flag the call must return at once although the child sleeps for 30 s. The 400
  // ms limit lies below the first 500 ms part of the stop's wait, so passing shows that this wait
  // was not sat through.
  EXPECT_EQ(StopChild(child, false), 1);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_EQ(ChildExitCode(child.hProcess), kStillActive);
  EXPECT_EQ(err.Stop(), "");
  CloseFile(w);
  // The child is still asleep at this point and would outlive the test.
  KillChild(child.hProcess);
}

TEST_F(ChildProcessTest, ChildThatWillNotEndIsKilledWithExitCode2) {
  ChildProcess child;
  FileHandle w = kNoFile;
  // sleep never reads its input, so closing the pipe does not end it.
  ASSERT_TRUE(SpawnPipeChild({"sleep", "60"}, child, w, 0, nullptr));
  CloseFile(w);
  test::FdCapture err;
  auto start = Clock::now();
  const int64_t clock_before = ChildWaitClockMs();
  // A result of 0 means the child had to be killed; a child that ended by itself gives 1.
  EXPECT_EQ(StopChild(child, true), 0);
  auto waited = Clock::now() - start;
  EXPECT_EQ(err.Stop(), "");  // nothing is said about a terminated child
  // The steady clock is allowed 100 ms less than the full 5500 ms, because the wait measures
  // itself with a different clock.
  EXPECT_GE(waited, std::chrono::milliseconds(5400));
  // The whole bound of 500 + 5000 ms, by the wait's own clock.
  EXPECT_GE(ChildWaitClockMs() - clock_before, 5500);
  EXPECT_EQ(ChildExitCode(child.hProcess), kKilledExitCode);
  EXPECT_TRUE(ProcessGone(child.hProcess));
  // A second stop of the same record sees the remembered status at once.
  test::FdCapture again;
  // The child is over by now, so the result is 1 and the killed status 2 is printed like an
  // ordinary exit code.
  EXPECT_EQ(StopChild(child, true), 1);
  EXPECT_EQ(again.Stop(), test::Cp932("\n子プロセス停止(2)\n"));
}

// The stop waits for the exit itself: a child that has already ended costs no
// wait at all, one that ends during the wait is reaped when it ends.
TEST_F(ChildProcessTest, StopReapsAnEndedChildWithoutWaiting) {
  ChildProcess ended;
  FileHandle w = kNoFile;
  ASSERT_TRUE(SpawnPipeChild({"sh", "-c", "cat > /dev/null; exit 4"}, ended, w, 0, nullptr));
  CloseFile(w);
  siginfo_t info{};
  // Wait for the end without reaping, so the stop finds a finished child.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(ended.hProcess), &info, WEXITED | WNOWAIT), 0);
  test::FdCapture err;
  int64_t before = ChildWaitClockMs();
  EXPECT_EQ(StopChild(ended, true), 1);
  EXPECT_LT(ChildWaitClockMs() - before, 50);
  EXPECT_EQ(err.Stop(), test::Cp932("\n子プロセス停止(4)\n"));

  ChildProcess late;
  // The shell starts its one-second sleep when closing the pipe ends cat, so the exit falls inside
  // the wait of StopChild.
  ASSERT_TRUE(SpawnPipeChild({"sh", "-c", "cat > /dev/null; sleep 1; exit 6"}, late, w, 0,
                             nullptr));
  CloseFile(w);
  test::FdCapture err2;
  // The clock is read after the pipe is closed, so part of the child's second may already have
  // passed. That is why the lower limit is 900 ms and not 1000.
  before = ChildWaitClockMs();
  EXPECT_EQ(StopChild(late, true), 1);
  const int64_t waited = ChildWaitClockMs() - before;
  EXPECT_GE(waited, 900);
  EXPECT_LT(waited, 5000);  // a poll in fixed steps to the bound would be 5500
  EXPECT_EQ(err2.Stop(), test::Cp932("\n子プロセス停止(6)\n"));
}

TEST_F(ChildProcessTest, MissingPipeCommandFailsAtOnceAndLeavesNothingOpen) {
  struct stat before, after;
  ASSERT_EQ(fstat(0, &before), 0);
  int fds = OpenDescriptorCount();
  ChildProcess child;
  FileHandle w = 12345;
  std::string error;
  EXPECT_FALSE(SpawnPipeChild({"sondrix-no-such-command"}, child, w, 524288, &error));
  EXPECT_EQ(error, "プロセスの起動に失敗しました\nsondrix-no-such-command: No such file or directory");
  EXPECT_EQ(w, kNoFile);
  EXPECT_EQ(child.hProcess, 0);
  EXPECT_EQ(OpenDescriptorCount(), fds);
  ASSERT_EQ(fstat(0, &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_dev, after.st_dev);
  error.clear();
  EXPECT_FALSE(SpawnPipeChild({}, child, w, 0, &error));
  EXPECT_EQ(error.substr(0, error.find('\n')), "プロセスの起動に失敗しました");
}

TEST_F(ChildProcessTest, WriteEndIsNotInheritedByALaterChild) {
  test::TempDir dir;
  ChildProcess a, b;
  FileHandle wa = kNoFile, wb = kNoFile;
  ASSERT_TRUE(SpawnPipeChild({"sh", "-c", "cat > /dev/null"}, a, wa, 0, nullptr));
  // b lives on; if it held a's write end, a would never see the end of input.
  ASSERT_TRUE(SpawnPipeChild({"sleep", "30"}, b, wb, 0, nullptr));
  CloseFile(wa);
  test::FdCapture err;
  auto start = Clock::now();
  EXPECT_EQ(StopChild(a, true), 1);
  // A leaked write end would keep cat waiting until the stop's bound of 5.5 s and turn its result
  // into 0, so 3 s separates the two outcomes clearly.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(err.Stop(), test::Cp932("\n子プロセス停止(0)\n"));
  CloseFile(wb);
  KillChild(b.hProcess);
}

TEST_F(ChildProcessTest, PipeSizeIsAppliedAsFarAsAllowed) {
  // If the file cannot be opened, the extraction leaves this preset value in place.
  long max = 1048576;
  std::ifstream("/proc/sys/fs/pipe-max-size") >> max;
  // The sizes are powers of two, so the kernel has no need to round them and the capacity can be
  // compared exactly. With a cap of 1048576 the first two take the exact branch and 4194304 takes
  // the other.
  for (uint32_t want : {65536u, 524288u, 4194304u}) {
    ChildProcess child;
    FileHandle w = kNoFile;
    ASSERT_TRUE(SpawnPipeChild({"sleep", "5"}, child, w, want, nullptr));
    if (want <= max) {
      EXPECT_EQ(PipeCapacity(w), static_cast<int>(want));
    } else {
      // Above the cap a privileged process gets it all, others the cap.
      EXPECT_GE(PipeCapacity(w), max);
      EXPECT_LE(PipeCapacity(w), static_cast<int>(want));
    }
    CloseFile(w);
    KillChild(child.hProcess);
  }
}

TEST_F(ChildProcessTest, DeadPipeChildIsNoticedBeforeAndDuringTheWrite) {
  std::string block(8192, 'x');
  // The odd starting value shows that a failed write sets the count to 0 and does not just leave
  // it alone.
  uint32_t written = 99;
  // Ended before the write: noticed by its exit status.
  {
    ChildProcess child;
    FileHandle w = kNoFile;
    ASSERT_TRUE(SpawnPipeChild({"true"}, child, w, 0, nullptr));
    ASSERT_EQ(WaitForExit(child.hProcess), 0);
    test::FdCapture err;
    EXPECT_FALSE(WriteBlock(w, block.data(), 8192, written, false, true, child));
    EXPECT_EQ(err.Stop(), test::Cp932("パイプが切断されました。"));
    EXPECT_EQ(written, 0u);
    CloseFile(w);
  }
  // Alive but no longer reading: the write meets a broken pipe.
  {
    ChildProcess child;
    FileHandle w = kNoFile;
    // "exec 0<&-" closes the shell's own stdin while the shell lives on, so the exit status gives
    // no hint and the write itself has to fail.
    ASSERT_TRUE(SpawnPipeChild({"sh", "-c", "exec 0<&-; sleep 3"}, child, w, 0, nullptr));
    // The shell needs time to close its input. A write made earlier could still find a reader, and
    // 8192 bytes would simply fit into the pipe's buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    test::FdCapture err;
    EXPECT_FALSE(WriteBlock(w, block.data(), 8192, written, false, true, child));
    EXPECT_EQ(err.Stop(), test::Cp932("パイプが切断されました。"));
    CloseFile(w);
    KillChild(child.hProcess);
  }
}

TEST_F(ChildProcessTest, RealEncoderThroughThePipeDecodesBackToTheSamples) {
  if (!test::HaveProgram("flac")) GTEST_SKIP() << "flac is not installed";
  test::TempDir dir;
  std::vector<int16_t> samples = test::Sine16(1000.0, 12000.0, 44100, 20000, 2);
  test::WavSpec layout;
  std::string wav = test::BuildWav(layout, test::Pcm16(samples));
  ChildProcess child;
  FileHandle w = kNoFile;
  std::string flac = dir.File("out.flac");
  ASSERT_TRUE(SpawnPipeChild({"flac", "-s", "-f", "-o", flac, "-"}, child, w, 524288, nullptr));
  // 20000 stereo frames of 4 bytes and the 44-byte header make 80044 bytes, sent as four blocks of
  // 16384 and a last one of 14508.
  for (size_t pos = 0; pos < wav.size(); pos += 16384) {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(16384, wav.size() - pos));
    uint32_t written = 0;
    ASSERT_TRUE(WriteBlock(w, wav.data() + pos, n, written, false, true, child));
  }
  CloseFile(w);
  test::FdCapture err;
  EXPECT_EQ(StopChild(child, true), 1);
  EXPECT_EQ(err.Stop(), test::Cp932("\n子プロセス停止(0)\n"));
  auto r = test::RunProgram(dir, {"flac", "-s", "-d", "-f", "-o", dir.File("back.wav"), flac});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  test::ParsedWav back = test::ParseWav(dir.Read("back.wav"));
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.channels, 2);
  EXPECT_EQ(back.rate, 44100u);
  // FLAC is lossless, so the samples must match exactly, without any tolerance.
  EXPECT_EQ(test::Samples16(back.data), samples);
}

TEST_F(ChildProcessTest, RunCommandLeavesNoZombieAndReportsMissingPrograms) {
  ChildProcess info;
  ASSERT_TRUE(RunCommand({"true"}, &info, false, false));
  ASSERT_GT(info.hProcess, 0);
  // The record keeps the process id after the command has ended, which is what allows the lookup
  // under /proc.
  EXPECT_TRUE(ProcessGone(info.hProcess));
  EXPECT_FALSE(RunCommand({"sondrix-no-such-command"}, nullptr, false, true));
  EXPECT_FALSE(RunCommand({}, nullptr, false, false));
}

TEST_F(ChildProcessTest, PostRunCommandNeverGetsOurStdout) {
  test::TempDir dir;
  test::FdCapture out(1);
  test::FdCapture err(2);
  ChildProcess info;
  ASSERT_TRUE(RunCommand({"sh", "-c", "readlink /proc/self/fd/0; echo to-stdout; echo to-stderr >&2"},
                         &info, false, false));
  // The output is complete only after the command has ended, so the captures are read after this
  // check.
  ASSERT_TRUE(ProcessGone(info.hProcess));
  std::string got_err = err.Stop();
  EXPECT_EQ(out.Stop(), "");
  // The first line is the target of the command's stdin. The text echoed to stdout arrives on
  // stderr, in the order written, because both descriptors lead to the same place.
  EXPECT_EQ(got_err, "/dev/null\nto-stdout\nto-stderr\n");
}

TEST_F(ChildProcessTest, NewConsoleCommandRunsInItsOwnSessionOnDevNull) {
  test::TempDir dir;
  std::string report = dir.File("report.txt");
  ChildProcess info;
  // $$ stays the id of the main shell even inside $(...), where $(...)'s own stdout would be a
  // pipe. Field 6 of the stat line is the session id. The final echo goes to the command's
  // discarded stdout, while the report is written through its own redirection.
  ASSERT_TRUE(RunCommand({"sh", "-c",
                          "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); "
                          "c=$(readlink /proc/$$/fd/2); s=$(cut -d' ' -f6 /proc/$$/stat); "
                          "echo $a $b $c $s > \"$1\"; echo lost",
                          "sh", report},
                         &info, false, true));
  ASSERT_TRUE(ProcessGone(info.hProcess));
  std::istringstream lines(test::ReadWholeFile(report));
  std::string l0, l1, l2;
  int sid = 0;
  lines >> l0 >> l1 >> l2 >> sid;
  EXPECT_EQ(l0, "/dev/null");
  EXPECT_EQ(l1, "/dev/null");
  EXPECT_EQ(l2, "/dev/null");
  // A session carries the id of the process that created it, so equality means that the command
  // leads a session of its own.
  EXPECT_EQ(sid, info.hProcess);
}

TEST_F(ChildProcessTest, OpenStreamsReportsAMissingPipeCommandBeforeAnyOutput) {
  test::TempDir dir;
  dir.Write("in.wav", "data");
  FileHandle in = 7, out = 7;
  ChildProcess child;
  int fds = OpenDescriptorCount();
  test::FdCapture err;
  EXPECT_FALSE(OpenStreams({.in_name = dir.File("in.wav"), .out_name = "stdout",
                            .out_not_file = true, .pipe = true,
                            .pipe_args = {"sondrix-no-such-command", "-"},
                            .pipe_buffer_size = 524288}, in, out, child));
  EXPECT_EQ(err.Stop(), test::Cp932("プロセスの起動に失敗しました\nsondrix-no-such-command: No such file or directory\n"));
  EXPECT_EQ(in, kNoFile);
  EXPECT_EQ(out, kNoFile);
  EXPECT_EQ(OpenDescriptorCount(), fds);
}

// The interrupt ends a separate process: a copy of this one made by fork.
// In a process of its own, started afresh: a forked copy of this one would
// inherit the blocked signals of a watcher that an earlier test started,
// without the watcher thread (and ThreadSanitizer cannot start threads
// after a fork of a threaded process).
TEST_F(ChildProcessTest, InterruptStopsThePipeChildAndEndsTheProcessBySignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FileHandle w = kNoFile;
        if (!SpawnPipeChild({"sh", "-c", "exit 5"}, g_Child, w, 0, nullptr)) _exit(90);
        InstallConsoleCtrlHandler(true);
        kill(getpid(), SIGTERM);
        sleep(20);
        _exit(91);  // the signal should have ended the process
      },
      testing::KilledBySignal(SIGTERM),
      testing::HasSubstr(test::Cp932("\n子プロセス停止(5)\n\n強制停止しました\n")));
}

}  // namespace
}  // namespace sondrix
