// Failing and missing streams: a full device, a file size limit, a pipe child
// that dies, an output directory that is not there, closed standard streams.
// Every failure is reported with status 1 and never as a finished run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

const std::string kFinished = "終了しました(sondrix)";
const std::string kWriteFailed = "出力の書き込みに失敗しました";

std::string StereoWav(size_t frames) { return BuildWav({}, Pcm16(Sine16(441, 9000, 44100, frames, 2))); }

// sondrix under sh, so that the shell can set a limit or close a stream:
// script runs with "$0" as the program and "$@" as the arguments.
RunResult RunUnderShell(const TempDir& dir, const std::string& script,
                        const std::vector<std::string>& args, const RunOptions& options = {}) {
  std::vector<std::string> argv = {"sh", "-c", script, SondrixBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(dir, argv, options);
}

// Each path that writes an output, into a device that is always full and
// under a file size limit of 100 KB (the 3-second input needs 517 KB).
TEST(IoFaults, WriteFailuresFailTheRun) {
  SONDRIX_SKIP_UNDER_WRAPPER("/dev/full and ulimit -f are POSIX-only");
  TempDir dir;
  const std::string input = StereoWav(44100 * 3);
  dir.Write("in.wav", input);
  struct Case {
    std::vector<std::string> options;
    const char* output;
    bool one_file = true;  // split pieces get numbered names, never /dev/full
  };
  const Case cases[] = {
      {{"-nsat"}, "out.wav"},                         // plain copy
      {{"-vol", "0.5"}, "out.wav"},                   // filter engine
      {{"-text"}, "out.txt"},                         // text dump
      {{"-nsat", "-split", "1"}, "out.wav", false},   // pieces
      {{"-vol", "0.5", "-split", "1"}, "out.wav", false},
      {{"-normal", "0.9"}, "out.wav"},                // peak search and in-place rewrite
      {{"-nsat", "-addspc", "0", "5"}, "out.wav"},    // tail silence
      {{"-nsat", "-fin", "1"}, "out.wav"},            // fades
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("-nochkhdd");
    args.push_back("in.wav");
    SCOPED_TRACE(args[0] + " " + (args.size() > 2 ? args[1] : ""));
    if (c.one_file) {
      std::vector<std::string> full = args;
      full.push_back("/dev/full");
      RunResult r = RunSondrix(dir, full);
      EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
      EXPECT_FALSE(Contains(r.err, kFinished));
    }
    args.push_back(c.output);
    RunResult limited = RunUnderShell(dir, "ulimit -f 100; exec \"$0\" \"$@\"", args);
    EXPECT_EQ(limited.exit_status, 1) << FromCp932(limited.err);
    EXPECT_TRUE(Contains(limited.err, kWriteFailed)) << FromCp932(limited.err);
    EXPECT_FALSE(Contains(limited.err, kFinished));
    EXPECT_EQ(dir.Read("in.wav"), input);
  }
  // Standard output on a full device.
  for (const char* stage : {"-nsat", "-phinv"}) {
    RunResult r = RunUnderShell(dir, "exec \"$0\" \"$@\" >/dev/full", {stage, "in.wav", "stdout"});
    EXPECT_EQ(r.exit_status, 1) << stage << FromCp932(r.err);
    EXPECT_FALSE(Contains(r.err, kFinished));
  }
}

// A write that fails in the middle of the block loop ends the progress at
// the last block written: the line just before the failure counts the whole
// blocks the salvaged file holds, none for the failed block or one after it.
TEST(IoFaults, FailedWriteEndsTheProgressAtTheLastBlockWritten) {
  SONDRIX_SKIP_UNDER_WRAPPER("ulimit -f is POSIX-only");
  TempDir dir;
  dir.Write("in.wav", StereoWav(44100 * 3));
  for (const char* stage : {"-vol", "-med"}) {
    SCOPED_TRACE(stage);
    std::vector<std::string> args = {stage};
    if (std::string(stage) == "-vol") args.push_back("0.5");
    // Blocks of 128 KB (written behind); the limit (150 or 300 KB, as the
    // shell counts) holds one or two of them.
    args.insert(args.end(), {"-buf", "128", "-nochkhdd", "in.wav", "out.wav"});
    RunResult r = RunUnderShell(dir, "ulimit -f 300; exec \"$0\" \"$@\"", args);
    EXPECT_EQ(r.exit_status, 1);
    const size_t failed = r.err.find(Cp932("  \n" + kWriteFailed));
    const size_t line = r.err.rfind("\routput ", failed);
    ASSERT_NE(failed, std::string::npos) << FromCp932(r.err);
    ASSERT_NE(line, std::string::npos) << FromCp932(r.err);
    const size_t data = dir.Read("out.wav").size() - 44;
    ASSERT_GE(data, 131072u);
    EXPECT_EQ(r.err.substr(line, failed - line).rfind("\routput " + std::to_string(data / 131072 * 128) + " k (", 0), 0u)
        << FromCp932(r.err);
  }
}

// An encoder that takes a part of the stream and dies: the cut pipe fails
// the run.
TEST(IoFaults, PipeChildDyingMidStream) {
  SONDRIX_SKIP_UNDER_WRAPPER("the pipe children are POSIX programs (head, sh), which a Windows program under wine cannot start");
  TempDir dir;
  dir.Write("in.wav", StereoWav(44100 * 5));
  for (const char* child : {"head -c 100000", "sh -c \"head -c 300000 >/dev/null; kill -9 $$\""}) {
    SCOPED_TRACE(child);
    RunResult r = RunSondrix(dir, {"-vol", "0.5", "-buf", "4", "-pipebuf", "4", "-pipeout", child,
                                   "in.wav", "enc.out"});
    EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
    EXPECT_TRUE(Contains(r.err, "パイプが切断されました。")) << FromCp932(r.err);
    EXPECT_FALSE(Contains(r.err, kFinished));
  }
}

// A small file system of the test's own (4 MB): the pieces of a split with
// added silence need 8.6 MB, which the free-space check refuses before
// anything is written, instead of filling the disk on the way.
TEST(IoFaults, FreeSpaceCheckKeepsASplitFromFillingTheDisk) {
  SONDRIX_SKIP_UNDER_WRAPPER("the file system is mounted in a Linux mount namespace");
  if (!HaveProgram("unshare")) GTEST_SKIP() << "needs unshare";
  TempDir dir;
  dir.Write("in.wav", StereoWav(44100 * 10));
  ASSERT_EQ(mkdir(dir.File("small").c_str(), 0755), 0);
  RunResult r = RunUnderShell(
      dir,
      "exec unshare -rm sh -c 'mount -t tmpfs -o size=4m tmpfs small 2>/dev/null || exit 77; "
      "\"$0\" \"$@\"; s=$?; ls small; exit $s' \"$0\" \"$@\"",
      {"-silent", "-addspc", "5", "5", "-split", "3", "in.wav", "small/out.wav"});
  if (r.exit_status == 77) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
  EXPECT_TRUE(EndsWith(r.err, "HDD 空き容量 = 4096 k Byte\n必要な容量 = 8613 k Byte\n"
                              "ハードディスクの容量が足りません。\n"))
      << FromCp932(r.err);
  EXPECT_EQ(r.out, "") << "written: " << r.out;
}

TEST(IoFaults, OutputDirectoryThatDoesNotExist) {
  TempDir dir;
  const std::string input = StereoWav(4410);
  dir.Write("in.wav", input);
  struct Case {
    std::vector<std::string> options;
    std::string name;  // the first output file
  };
  for (Case c : std::vector<Case>{{{"-nsat"}, "out.wav"},
                                  {{"-vol", "0.5"}, "out.wav"},
                                  {{"-split", "1"}, "out-000.wav"},
                                  {{"-text"}, "out.wav"}}) {
    SCOPED_TRACE(c.options[0]);
    c.options.insert(c.options.end(), {"-del", "in.wav", "no-such-dir/out.wav"});
    RunResult r = RunSondrix(dir, c.options);
    EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
    // The free space is that of the file system the directory would be on:
    // it is the file that cannot be created, not the disk that is full.
    EXPECT_TRUE(EndsWithMissingFile(r.err, "ファイル no-such-dir/" + c.name + " を作成出来ません\n",
                                    "no-such-dir/" + c.name))
        << FromCp932(r.err);
    EXPECT_FALSE(Contains(r.err, "ハードディスクの容量が足りません"));
    EXPECT_FALSE(Contains(r.err, kFinished));
    // -del never takes the input of a failed run.
    EXPECT_EQ(dir.Read("in.wav"), input);
  }
}

// As root a read-only directory is writable: the program then runs as the
// unprivileged user nobody, in a test directory open to everyone (so that
// -del could take the input if it wanted to).
TEST(IoFaults, UnwritableDirectory) {
  const bool root = geteuid() == 0;
  if (root) {
    SONDRIX_SKIP_UNDER_WRAPPER("the privileges are dropped by setpriv, a POSIX program");
    if (!HaveProgram("setpriv")) GTEST_SKIP() << "running as root without setpriv";
  }
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string input = StereoWav(4410);
  dir.Write("in.wav", input);
  ASSERT_EQ(mkdir(dir.File("locked").c_str(), 0555), 0);
  for (const char* stage : {"-nsat", "-phinv"}) {
    const std::vector<std::string> args = {stage, "-del", "in.wav", "locked/out.wav"};
    std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                          "--clear-groups", SondrixBinary()};
    as_nobody.insert(as_nobody.end(), args.begin(), args.end());
    RunResult r = root ? RunProgram(dir, as_nobody) : RunSondrix(dir, args);
    EXPECT_TRUE(Contains(r.err, "ファイル locked/out.wav を作成出来ません\n")) << stage << FromCp932(r.err);
    EXPECT_EQ(r.exit_status, 1) << stage << FromCp932(r.err);
    EXPECT_FALSE(Contains(r.err, kFinished));
    EXPECT_EQ(dir.Read("in.wav"), input);
  }
}

// The input file changes under a run that has read its first blocks: the
// output stream is held at 64 KB until the file is removed or emptied. A
// removed file is still read to its end through the open descriptor; an
// emptied one ends there like any short input: whole frames of the output
// up to that point, in order, a completed run, and one warning that names
// the bytes the input ended without.
TEST(IoFaults, InputRemovedOrTruncatedWhileReading) {
  SONDRIX_SKIP_UNDER_WRAPPER("the input is changed by a POSIX shell in the middle of the run");
  TempDir dir;
  const std::string input = StereoWav(44100 * 30);
  for (const char* stage : {"-nsat", "-phinv"}) {
    dir.Write("in.wav", input);
    RunResult ref = RunSondrix(dir, {stage, "in.wav", "ref.wav"});
    ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
    const std::string expected = ParseWav(dir.Read("ref.wav")).data;
    for (const char* change : {"rm in.wav", ": > in.wav"}) {
      SCOPED_TRACE(std::string(stage) + ", " + change);
      dir.Write("in.wav", input);
      // sondrix's status through the pipeline; dd reads exactly 64 KB.
      const std::string script =
          std::string("{ \"$0\" \"$@\"; echo $? > status; } | "
                      "{ dd bs=65536 count=1 iflag=fullblock of=first 2>/dev/null; ") +
          change + "; cat > rest; }; exit \"$(cat status)\"";
      RunResult r = RunUnderShell(dir, script, {stage, "-buf", "4", "in.wav", "stdout"});
      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
      EXPECT_TRUE(Contains(r.err, kFinished)) << FromCp932(r.err);
      const std::string stream = dir.Read("first") + dir.Read("rest");
      ASSERT_GE(stream.size(), 65536u);
      const std::string data = stream.substr(44);
      const std::string warning = "\n[警告] 入力ファイル in.wav が途中で終わりました(";
      if (change[0] == 'r') {
        EXPECT_EQ(data, expected);
        EXPECT_FALSE(Contains(r.err, warning)) << FromCp932(r.err);
      } else {
        EXPECT_LT(data.size(), expected.size() / 4);
        EXPECT_EQ(data.size() % 4, 0u);
        EXPECT_EQ(data, expected.substr(0, data.size()));
        const std::string missing = std::to_string(expected.size() - data.size());
        EXPECT_TRUE(Contains(r.err, warning + missing + " byte 足りません)\n")) << FromCp932(r.err);
        // Said once.
        const std::string text = FromCp932(r.err);
        EXPECT_EQ(text.find("途中で終わりました"), text.rfind("途中で終わりました"));
      }
    }
  }
}

// Started with standard streams closed: the files opened must not take their
// numbers, or messages would be written into the output file.
TEST(IoFaults, ClosedStandardStreams) {
  SONDRIX_SKIP_UNDER_WRAPPER("descriptors closed by sh do not reach the program as closed Win32 handles under wine");
  TempDir dir;
  // An odd frame count: the messages differ from the data at every size.
  dir.Write("in.wav", StereoWav(1001));
  for (const char* stage : {"-nsat", "-phinv"}) {
    SCOPED_TRACE(stage);
    RunResult open = RunSondrix(dir, {stage, "in.wav", "ref.wav"});
    ASSERT_EQ(open.exit_status, 0) << FromCp932(open.err);
    const std::string ref = dir.Read("ref.wav");
    ASSERT_TRUE(ParseWav(ref).ok);
    struct Case {
      const char* redirect;
      bool close_stdin;
    };
    for (const Case& c : {Case{"1>&- 2>&-", false}, Case{"2>&-", false}, Case{"1>&-", true},
                          Case{"0<&- 1>&- 2>&-", false}}) {
      SCOPED_TRACE(c.redirect);
      RunResult r = RunUnderShell(dir, std::string("exec \"$0\" \"$@\" ") + c.redirect,
                                  {stage, "in.wav", "out.wav"}, {.close_stdin = c.close_stdin});
      EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
      EXPECT_EQ(dir.Read("out.wav"), ref);
    }
  }
  // Writing a closed stdout fails.
  for (const char* stage : {"-nsat", "-phinv"}) {
    RunResult out = RunUnderShell(dir, "exec \"$0\" \"$@\" 1>&-", {stage, "in.wav", "stdout"});
    EXPECT_EQ(out.exit_status, 1) << stage << FromCp932(out.err);
    EXPECT_FALSE(Contains(out.err, kFinished));
  }
}

}  // namespace
}  // namespace sondrix::test
