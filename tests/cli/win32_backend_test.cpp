// The Windows build under a wrapper (wine): processes, pipes, mappings and
// window messages, with Win32 stand-ins from tests/win32 in place of the
// POSIX tools the other tests start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

using Clock = std::chrono::steady_clock;

// The helper program's path as Windows sees it (wine maps / to drive Z:).
std::string HelperPath() {
  const char* path = std::getenv("SONDRIX_TEST_WIN32_HELPER");
  if (!path || !*path) return "";
  std::string p = path;
  if (!p.empty() && p[0] == '/') {
    for (char& c : p) c = c == '/' ? '\\' : c;
    p = "Z:" + p;
  }
  return p;
}

#define NEED_WIN32_HELPER()                                                                   \
  do {                                                                                        \
    if (!UnderWrapper()) GTEST_SKIP() << "needs sondrix.exe under a wrapper (SONDRIX_TEST_WRAPPER)"; \
    if (HelperPath().empty()) GTEST_SKIP() << "SONDRIX_TEST_WIN32_HELPER is not set";          \
  } while (0)

// Runs the helper (not sondrix) under the wrapper.
RunResult RunHelper(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options = {}) {
  std::vector<std::string> full = TestWrapper();
  full.push_back(std::getenv("SONDRIX_TEST_WIN32_HELPER"));
  full.insert(full.end(), args.begin(), args.end());
  return RunProgram(dir, full, options);
}

// Samples whose bytes hold CR, LF and Ctrl-Z: any text-mode stream on the
// way would change them.
std::string TextTrapWav(size_t frames) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < frames * 2; ++i) {
    const int v = i % 3 == 0 ? 0x0A0D : i % 3 == 1 ? 0x1A0A : -static_cast<int>(i % 30000);
    s.push_back(static_cast<int16_t>(v));
  }
  return BuildWav(WavSpec{}, Pcm16(s));
}

// Standard input and output carry the audio byte for byte (binary mode):
// natively and under the wrapper.
TEST(BinaryStreams, StdinToStdoutKeepsEveryByte) {
  TempDir dir;
  const std::string wav = TextTrapWav(30000);
  RunResult r = RunSondrix(dir, {"-silent", "stdin", "stdout"}, {.stdin_data = wav});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  ParsedWav out = ParseWav(r.out);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.data, ParseWav(wav).data);
}

// Files are opened without sharing: the input cannot be opened by another
// program during the run, and an output that another program holds open
// cannot be created.
TEST(Win32Files, OpenWithoutSharing) {
  NEED_WIN32_HELPER();
  TempDir dir;
  dir.Write("in.wav", TextTrapWav(3 * 44100));
  // The pipe child of the first piece looks while the run still reads on.
  RunResult r = RunSondrix(dir, {"-silent", "-split", "1", "-pipeout",
                                 HelperPath() + " probe in.wav %a.txt", "in.wav", "x.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_EQ(dir.Read("x-000.wav.txt"), "refused 32\n");  // ERROR_SHARING_VIOLATION

  // A name held open without sharing cannot be replaced: the run fails, and
  // what it wrote stays under the temporary name it names.
  r = RunHelper(dir, {"hold", "out.wav", SondrixBinary(), "-silent", "in.wav", "out.wav"});
  EXPECT_EQ(r.exit_status, 1);
  const std::string err = FromCp932(r.err);
  const std::string lead = "ファイル out.wav を作成出来ません(出力は ";
  const size_t at = err.find(lead);
  ASSERT_NE(at, std::string::npos) << err;
  const size_t end = err.find(" に残っています)\n", at);
  ASSERT_NE(end, std::string::npos) << err;
  const std::string temp = err.substr(at + lead.size(), end - at - lead.size());
  EXPECT_TRUE(dir.Exists(temp)) << temp;
}

// A drive that does not exist has no type: its free space counts as none.
TEST(Win32DiskCheck, DriveOfUnknownTypeFailsTheCheck) {
  if (!UnderWrapper()) GTEST_SKIP() << "drive letters are names of the Windows build";
  TempDir dir;
  dir.Write("in.wav", BuildWav(WavSpec{}, Pcm16(std::vector<int16_t>(2 * 44100, 7))));
  RunResult r = RunSondrix(dir, {"-silent", "in.wav", "Q:\\out.wav"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r, "HDD 空き容量 = 0 k Byte\n必要な容量 = 172 k Byte\n"
                          "ハードディスクの容量が足りません。\n"))
      << FromCp932(r.err);
}

// A name in the system's code page (here CP932 bytes from a settings file,
// with a 0x5C trail byte) reaches the console as it is, not as "?".
TEST(Win32Messages, NamesInTheSystemCodePageAreShownAsTheyAre) {
  if (!UnderWrapper()) GTEST_SKIP() << "on POSIX names are UTF-8, and other bytes show as ?";
  TempDir dir;
  dir.Write("in.wav", TextTrapWav(4410));
  dir.Write("set.txt", "-silent in.wav nodir/" + Cp932("表示") + ".wav\n");
  RunResult r = RunSondrix(dir, {"-f", "set.txt"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r, "ファイル nodir/表示.wav を作成出来ません\n")) << FromCp932(r.err);
}

TEST(Win32PipeChild, ReceivesTheExactStreamAndItsExitCodeIsShown) {
  NEED_WIN32_HELPER();
  TempDir dir;
  const std::string wav = TextTrapWav(30000);
  dir.Write("in.wav", wav);
  RunResult r = RunSondrix(dir, {"-pipeout", HelperPath() + " sink piped.wav 7", "in.wav", "x.wav"});
  // The child's code is shown, and as a failure it fails the run.
  EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
  EXPECT_TRUE(EndsWith(r, "\n子プロセス停止(7)\n\nパイプ出力のコマンドが失敗しました\n")) << FromCp932(r.err);
  EXPECT_TRUE(r.out.empty());
  ParsedWav piped = ParseWav(dir.Read("piped.wav"));
  ASSERT_TRUE(piped.ok) << piped.error;
  EXPECT_EQ(piped.data, ParseWav(wav).data);
}

TEST(Win32PipeChild, ChildThatEndsEarlyCutsThePipe) {
  NEED_WIN32_HELPER();
  TempDir dir;
  dir.Write("in.wav", TextTrapWav(441000));
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-buf", "4", "-pipebuf", "4", "-pipeout",
                                 HelperPath() + " head 44", "in.wav", "x.wav"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r, "パイプが切断されました。")) << FromCp932(r.err);
}

TEST(Win32PipeChild, ChildThatWillNotEndIsTerminated) {
  NEED_WIN32_HELPER();
  TempDir dir;
  dir.Write("in.wav", TextTrapWav(4410));
  auto start = Clock::now();
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-pipeout", HelperPath() + " sink piped.wav hang",
                                 "in.wav", "x.wav"});
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(5400));
  EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
  EXPECT_FALSE(Contains(r, "子プロセス停止")) << FromCp932(r.err);
  EXPECT_TRUE(ParseWav(dir.Read("piped.wav")).ok) << "the child got the whole stream first";
}

// Today's date as the %Y%M%D codes give it.
std::string Today() {
  std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%y%m%d", std::localtime(&now));
  return buf;
}

// The real-size split watches the size of the file the pipe child writes.
TEST(Win32PipeChild, RealSizeSplitSwitchesWhenTheChildsFileReachesTheSize) {
  NEED_WIN32_HELPER();
  TempDir dir;
  const std::string wav = TextTrapWav(3 * 44100);
  dir.Write("in.wav", wav);
  RunResult r = RunSondrix(dir, {"-silent", "-splitkbr", "100", "-buf", "4", "-pipebuf", "4",
                                 "-pipeout", HelperPath() + " sink %a 0", "in.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  std::vector<std::string> pieces;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "out-%03d.wav", i);
    if (!dir.Exists(name)) break;
    pieces.push_back(name);
  }
  ASSERT_GE(pieces.size(), 2u) << FromCp932(r.err);
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string bytes = dir.Read(pieces[i]);
    if (i + 1 < pieces.size()) {
      EXPECT_GE(bytes.size(), 102400u) << pieces[i];
    }
    joined += ParseWav(bytes).data;
  }
  EXPECT_TRUE(joined == ParseWav(wav).data) << "the pieces join to the input";
}

TEST(Win32PostRunCommand, SubstitutedTextStaysOneArgument) {
  NEED_WIN32_HELPER();
  TempDir dir;
  // Blanks, quotes and backslashes (before a quote, and at the end of a
  // quoted argument) are what the quoting of the command line must keep.
  const std::string day_before = Today();
  RunResult r = RunSondrix(dir, {"-silent", "-nosignal", "0.1", "8000", "1", "8", "-udef1",
                                 "x y;z \"q\"", "-udef2", "C:\\a dir\\", "-udef3", "b\\\"s\\\\",
                                 "-exec_nowin",
                                 HelperPath() + " args args.txt %1 %2 %3 %% d%Y%M%D plain",
                                 "nosignal", "o.wav"});
  const std::string day_after = Today();
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  std::string args;
  for (int i = 0; i < 500 && args.find("plain\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    args = dir.Read("args.txt");
  }
  const std::string fixed = "x y;z \"q\"\nC:\\a dir\\\nb\\\"s\\\\\n%\n";
  ASSERT_EQ(args.substr(0, fixed.size()), fixed) << args;
  // The date codes come from the local clock of the system.
  const std::string rest = args.substr(fixed.size());
  EXPECT_TRUE(rest == "d" + day_before + "\nplain\n" || rest == "d" + day_after + "\nplain\n") << rest;
}

TEST(Win32HandOver, MappedArgumentsReachTheParser) {
  NEED_WIN32_HELPER();
  TempDir dir;
  dir.Write("args.txt", "# from the front-end\r\n-nosuchopt in.wav out.wav\r\n");
  RunResult r = RunHelper(dir, {"handover", "args.txt", SondrixBinary(), "-fmap"},
                          {.stdin_data = "\n\n\n\n"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r, "sondrix:[-nosuchopt] は不正なオプションです\n")) << FromCp932(r.err);
}

// The second list fills its view to the last byte: no terminator follows
// it, and the reader must stop at the end of the view.
TEST(Win32HandOver, MappedNameListNamesTheSplitFiles) {
  NEED_WIN32_HELPER();
  std::string full = "first.wav\nsecond.wav\n";
  // Names of pieces the run never reaches, none of them twice.
  for (int i = 0; full.size() < 4096 - 100; ++i) full += "unused-" + std::to_string(i) + ".wav\n";
  full += std::string(4096 - full.size() - 5, 'z') + ".wav\n";
  ASSERT_EQ(full.size(), 4096u);
  const std::pair<std::string, std::string> cases[] = {
      {"handover", "first.wav\nsecond.wav\n"},
      {"handover-full", full},
  };
  for (const auto& [mode, names] : cases) {
    SCOPED_TRACE(mode);
    TempDir dir;
    dir.Write("in.wav", TextTrapWav(44100 + 22050));
    dir.Write("names.txt", names);
    RunResult r = RunHelper(dir, {mode, "names.txt", SondrixBinary(), "-silent", "-split", "1",
                                  "-outfile_fm", "{h}", "in.wav", "out.wav"});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_EQ(ParseWav(dir.Read("first.wav")).data.size(), 176400u);
    EXPECT_EQ(ParseWav(dir.Read("second.wav")).data.size(), 88200u);
    EXPECT_FALSE(dir.Exists("out.wav"));
  }
}

// A console break while the run waits for more input: the handler prints
// the forced stop, leaves the output file a valid WAV file of what was
// written, and the process ends as the system's default handler ends it.
TEST(Win32Interrupt, ConsoleBreakPrintsTheForcedStop) {
  NEED_WIN32_HELPER();
  TempDir dir;
  const std::string wav = TextTrapWav(44100);
  dir.Write("partial.wav", wav.substr(0, 44 + 4000));
  RunResult r = RunHelper(dir, {"interrupt", "partial.wav", "1000", SondrixBinary(), "-vol", "0.5",
                                "-buf", "4", "stdin", "out.wav"});
  if (r.exit_status == 77) GTEST_SKIP() << "no console event can be sent here: " << r.out;
  ASSERT_EQ(r.exit_status, 0) << r.out << FromCp932(r.err);
  EXPECT_EQ(r.out, "exit C000013A\n");  // STATUS_CONTROL_C_EXIT
  EXPECT_TRUE(Contains(r, "\n強制停止しました\n")) << FromCp932(r.err);
  const std::string out = dir.Read("out.wav");
  const ParsedWav w = ParseWav(out);
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.data_size, out.size() - 44);
  EXPECT_EQ(w.data_size % 4, 0u);
}

TEST(Win32Recorder, SilenceSendsTheStopCommandToTheWindow) {
  NEED_WIN32_HELPER();
  TempDir dir;
  // The pipe child keeps the run alive past the stop (the sending thread is
  // not waited for), so the message is handled before the process ends.
  RunResult r = RunHelper(dir, {"recorder", SondrixBinary(), "-silent", "-tarvok", "{hwnd}",
                                "-nosound_stop", "0", "8", "-pipeout", HelperPath() + " sink p.wav 0",
                                "-nosignal", "1", "8000", "1", "16", "nosignal", "x.wav"});
  if (r.exit_status == 77) GTEST_SKIP() << "no window can be created here: " << r.out;
  ASSERT_EQ(r.exit_status, 0) << r.out << FromCp932(r.err);
  EXPECT_NE(r.out.find("window "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nWM_COMMAND 1003 0\n"), std::string::npos) << r.out;
  EXPECT_TRUE(Contains(r, "\nタルボクの録音を停止します…\n")) << FromCp932(r.err);
}

}  // namespace
}  // namespace sondrix::test
