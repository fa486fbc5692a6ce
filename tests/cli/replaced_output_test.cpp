// A file output is written under a temporary name beside its name and takes
// the name only when it is whole (or mended after an interrupt or a
// failure): the file of that name is never emptied before, concurrent runs
// never mix their content, and in-place runs on one name keep the original.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

const std::vector<std::string> kJapanese = {"SONDRIX_CHARSET=cp932", "SONDRIX_LANG=ja"};

std::string Tone(double seconds, double freq = 441, double amplitude = 9000) {
  return BuildWav({}, Pcm16(Sine16(freq, amplitude, 44100, static_cast<size_t>(44100 * seconds), 2)));
}

// Nothing a run leaves behind under a temporary name.
testing::AssertionResult NoTemporaryFiles(const TempDir& dir) {
  RunResult r = RunProgram(dir, {"sh", "-c", "ls -a | grep -e '\\.tmp$' -e '\\.lock$' || true"});
  if (r.out.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "left behind: " << r.out;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A shell script with "$0" the program, run in dir.
RunResult RunScript(const TempDir& dir, const std::string& script,
                    const std::vector<std::string>& args = {}, double timeout = 60.0) {
  std::vector<std::string> argv = {"sh", "-c", script, SondrixBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(dir, argv, {.env = kJapanese, .timeout_seconds = timeout});
}

// The kinds of output name: a regular file keeps its mode and is replaced
// whole, a link leads to the file that is replaced (the link stays), and a
// FIFO or a device is written where it is.
TEST(ReplacedOutput, FilesKeepTheirModeLinksAreFollowedDevicesWrittenInPlace) {
  SONDRIX_SKIP_UNDER_WRAPPER("modes, links and FIFOs are POSIX-only");
  TempDir dir;
  dir.Write("in.wav", Tone(0.5));
  RunResult ref = RunWith(dir, "-silent -vol 0.5", "in.wav", "ref.wav");
  ASSERT_EQ(ref.exit_status, 0) << FromCp932(ref.err);
  const std::string expected = dir.Read("ref.wav");

  dir.Write("kept.wav", "old");
  ASSERT_EQ(chmod(dir.File("kept.wav").c_str(), 0640), 0);
  RunResult r = RunWith(dir, "-silent -vol 0.5", "in.wav", "kept.wav");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_EQ(dir.Read("kept.wav"), expected);
  EXPECT_EQ(ModeOf(dir.File("kept.wav")), 0640u);

  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
  dir.Write("sub/real.wav", "old");
  ASSERT_EQ(symlink("sub/real.wav", dir.File("link.wav").c_str()), 0);
  r = RunWith(dir, "-silent -vol 0.5", "in.wav", "link.wav");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  struct stat st;
  ASSERT_EQ(lstat(dir.File("link.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.Read("sub/real.wav"), expected);

  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  // Opened where it is (it cannot be rewound for the header, as before): it
  // stays the FIFO a reader has open.
  r = RunScript(dir, "cat fifo > got & \"$0\" -silent -vol 0.5 in.wav fifo; wait");
  ASSERT_EQ(lstat(dir.File("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A device likewise: nothing is ever renamed over /dev/null.
  RunWith(dir, "-silent -vol 0.5", "in.wav", "/dev/null");
  ASSERT_EQ(lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(NoTemporaryFiles(dir));
}

// Interrupted at any moment from its first milliseconds on, a run leaves the
// file of its name either as it was or as a valid WAV file holding the
// start of the run's output: never empty, never a header alone.
TEST(ReplacedOutput, EarlyInterruptNeverEmptiesTheFileOfTheName) {
  SONDRIX_SKIP_UNDER_WRAPPER("POSIX signals are no console events for a program under wine");
  TempDir dir;
  dir.Write("in.wav", Tone(20));
  RunResult ref = RunWith(dir, "-silent -buf 256 -vol 0.5", "in.wav", "ref.wav");
  ASSERT_EQ(ref.exit_status, 0);
  const std::string whole = ParseWav(dir.Read("ref.wav")).data;
  const std::string old = Tone(0.1, 1000);
  int replaced = 0;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("delay " + std::to_string(i % 10) + " ms");
    dir.Write("old.wav", old);
    const int pid = StartSondrix({"-silent", "-buf", "256", "-vol", "0.5", dir.File("in.wav"),
                                  dir.File("old.wav")}, -1, -1, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 10));
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string bytes = dir.Read("old.wav");
    if (bytes == old) continue;
    ++replaced;
    const ParsedWav w = ParseWav(bytes);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.data_size, bytes.size() - 44);
    EXPECT_GT(w.data.size(), 0u);
    EXPECT_EQ(whole.compare(0, w.data.size(), w.data), 0);
    EXPECT_TRUE(WIFEXITED(status) ? WEXITSTATUS(status) == 0 : WTERMSIG(status) == SIGINT);
  }
  EXPECT_TRUE(NoTemporaryFiles(dir));
  RecordProperty("replaced", replaced);
}

// A full disk: the piece that gets no frame is removed and named, and the
// file of its name stays as it was.
TEST(ReplacedOutput, FullDiskKeepsTheOldFileAndNamesTheEmptyPiece) {
  SONDRIX_SKIP_UNDER_WRAPPER("mount namespaces are POSIX-only");
  if (RunProgram(TempDir(), {"unshare", "-rm", "true"}).exit_status != 0)
    GTEST_SKIP() << "no mount namespace for a full tmpfs";
  TempDir dir;
  dir.Write("in.wav", Tone(2));
  ASSERT_EQ(mkdir(dir.File("out").c_str(), 0755), 0);
  // The tmpfs is filled to its last byte after the old output is made.
  const std::string script =
      "exec unshare -rm sh -c 'mount -t tmpfs -o size=200k none out && printf old > out/o.wav && "
      "{ cat /dev/zero > out/fill 2>/dev/null; \"$0\" \"$@\"; s=$?; cat out/o.wav > kept; ls out > "
      "names; exit $s; }' \"$0\" \"$@\"";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-vol", "0.5"}, {"-nsat"}, {"-vol", "0.5", "-split", "1"}}) {
    SCOPED_TRACE(options[0]);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-nochkhdd", "in.wav", "out/o.wav"});
    RunResult r = RunScript(dir, script, args);
    EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
    const std::string piece = options.size() == 4 ? "out/o-000.wav" : "out/o.wav";
    EXPECT_TRUE(Contains(r, "\nファイル " + piece + " にはフレームが1つも書かれなかったため、作成しませんでした\n"))
        << FromCp932(r.err);
    EXPECT_EQ(dir.Read("kept"), "old");
    EXPECT_EQ(dir.Read("names"), "fill\no.wav\n");
  }
}

// Standard input redirected from the output's file (by any name), and a
// backup name that is the mixing file, are refused before anything moves.
TEST(ReplacedOutput, OutputBehindStdinAndBackupOverTheMixingFileAreRefused) {
  SONDRIX_SKIP_UNDER_WRAPPER("the redirection of standard input is made by a POSIX shell");
  TempDir dir;
  const std::string input = Tone(0.5);
  dir.Write("in.wav", input);
  ASSERT_EQ(link(dir.File("in.wav").c_str(), dir.File("same.wav").c_str()), 0);
  for (const char* options : {"-vol 0.5", "-nsat"}) {
    for (const char* in : {"stdin", "-"}) {
      for (const char* out : {"in.wav", "same.wav", "./in.wav"}) {
        SCOPED_TRACE(std::string(options) + " " + in + " " + out);
        std::vector<std::string> args = Words(options);
        args.insert(args.end(), {in, out});
        RunResult r = RunSondrix(dir, args, {.stdin_file = dir.File("in.wav")});
        EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
        EXPECT_TRUE(Contains(r, std::string("ファイル ") + out + " を作成出来ません\n"))
            << FromCp932(r.err);
        EXPECT_EQ(dir.Read("in.wav"), input);
      }
    }
  }
  const std::string mix = Tone(0.5, 1000);
  dir.Write("take.wav", input);
  dir.Write("take.bkp", mix);
  RunResult r = RunWith(dir, "-silent -mixfile 1 1 take.bkp", "take.wav", "take.wav");
  EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "\nファイル take.bkp は読み込むファイルのため、バックアップに使えません。\n"))
      << FromCp932(r.err);
  EXPECT_EQ(dir.Read("take.wav"), input);
  EXPECT_EQ(dir.Read("take.bkp"), mix);
  EXPECT_TRUE(NoTemporaryFiles(dir));
}

// A second in-place run on a name while the first holds it is refused with a
// message, and the backup holds the original; eight at once leave whole files.
TEST(ReplacedOutput, SecondInPlaceRunOnOneNameIsRefused) {
  SONDRIX_SKIP_UNDER_WRAPPER("concurrent runs are started by a POSIX shell");
  TempDir dir;
  const std::string original = Tone(120, 441, 3000);
  dir.Write("t.wav", original);
  // The first has moved its input aside (its message is out) when the second starts.
  RunResult r = RunScript(dir,
                          "\"$0\" -adp t.wav t.wav 2>first & "
                          "until grep -q bkp first; do sleep 0.005; done; "
                          "\"$0\" -adp t.wav t.wav; s=$?; wait || exit 9; exit $s");
  EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "\nファイル t.wav は他の実行が上書き中です。\n")) << FromCp932(r.err);
  EXPECT_EQ(dir.Read("t.bkp"), original);
  const ParsedWav once = ParseWav(dir.Read("t.wav"));
  ASSERT_TRUE(once.ok);
  EXPECT_EQ(once.data.size(), original.size() - 44);

  // Eight at once: each either refused or run whole on a whole input.
  dir.Write("t.wav", original);
  r = RunScript(dir,
                "for i in 1 2 3 4 5 6 7 8; do \"$0\" -adp t.wav t.wav 2>/dev/null & done; wait");
  for (const char* name : {"t.wav", "t.bkp"}) {
    const ParsedWav w = ParseWav(dir.Read(name));
    ASSERT_TRUE(w.ok) << name << ": " << w.error;
    EXPECT_EQ(w.data.size(), original.size() - 44) << name;
  }
  EXPECT_TRUE(NoTemporaryFiles(dir));

  // The lock is an advisory one beside the name: held by another process,
  // it refuses the run before anything moves.
  dir.Write("t.wav", original);
  dir.Write("t.bkp", "");
  const int lock = open(dir.File("t.wav.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  r = RunWith(dir, "-silent -vol 0.5", "t.wav", "t.wav");
  close(lock);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir.Read("t.wav"), original);
  EXPECT_EQ(dir.Read("t.bkp"), "");
}

// Runs writing one name at the same time, with passes over the finished file
// (normalising, fades): what the name holds at the end is one run's file.
TEST(ReplacedOutput, ConcurrentRunsOnOneNameNeverMixTheirContent) {
  SONDRIX_SKIP_UNDER_WRAPPER("concurrent runs are started by a POSIX shell");
  TempDir dir;
  dir.Write("a.wav", Tone(60, 441, 3000));
  dir.Write("b.wav", Tone(30, 1000, 12000));
  const char* kA = "-silent -adp -normal 0.9";
  const char* kB = "-silent -adp -normal 0.9 -fin 1 -fout 1";
  ASSERT_EQ(RunWith(dir, kA, "a.wav", "ra.wav").exit_status, 0);
  ASSERT_EQ(RunWith(dir, kB, "b.wav", "rb.wav").exit_status, 0);
  const std::string ra = dir.Read("ra.wav"), rb = dir.Read("rb.wav");
  for (int i = 0; i < 4; ++i) {
    RunResult r = RunScript(dir, std::string("\"$0\" ") + kA + " a.wav o.wav & \"$0\" " + kB +
                                     " b.wav o.wav; wait");
    const std::string got = dir.Read("o.wav");
    EXPECT_TRUE(got == ra || got == rb) << "trial " << i << ": " << got.size() << " bytes";
  }
  EXPECT_TRUE(NoTemporaryFiles(dir));
}

}  // namespace
}  // namespace sondrix::test
