/*
 * Checks the output side of a run on real files: OpenStreams picks and opens the input and output
 * handles, and WriteBlock and WriteSilence then write to them. A new output file is written apart
 * from the old one and takes its name only when ReplaceWithFinishedOutput runs after the close.
 * In-place work uses one handle for both directions, so a block is read first and then written
 * back over itself with the rewind flag. Messages are captured from the descriptor and compared as
 * CP932 bytes.
 */
#include "output/output_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/capture.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "wav/input_source.h"
#include "wav/unfinished_output.h"

namespace sondrix {
namespace {

using test::OpenDescriptorCount;

TEST(WriteBlock, FailingWriteIsReported) {
  // /dev/full accepts the open but fails writes with ENOSPC, which gives a write error without
  // filling a disk.
  FileHandle full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  std::string block(4096, 'a');
  // A start value other than 0 shows that a failed write sets the count to 0 rather than leaving
  // it alone.
  uint32_t written = 77;
  ChildProcess none;
  test::FdCapture err;
  EXPECT_FALSE(WriteBlock(full, block.data(), 4096, written, false, false, none));
  std::string text = err.Stop();
  EXPECT_EQ(written, 0u);
  EXPECT_NE(text.find(test::Cp932("出力の書き込みに失敗しました")), std::string::npos) << text;
  test::FdCapture err2;
  EXPECT_FALSE(WriteSilence(full, 1000, MakeWavFormat(1, 8000, 16)));
  EXPECT_NE(err2.Stop().find(test::Cp932("出力の書き込みに失敗しました")), std::string::npos);
  close(full);
}

TEST(WriteBlock, RewindOverwritesTheBlockReadJustBefore) {
  test::TempDir dir;
  dir.Write("f.bin", "AAAABBBBCCCC");
  FileHandle f = OpenFile(dir.File("f.bin"), OpenMode::kReadWrite);
  ASSERT_NE(f, kNoFile);
  char buf[4];
  ASSERT_EQ(ReadFull(f, buf, 4), 4);
  ASSERT_EQ(ReadFull(f, buf, 4), 4);
  uint32_t written = 0;
  ChildProcess none;
  // The two reads leave the position at 8. The rewind flag moves it back by the block length to 4,
  // so BBBB is replaced and CCCC stays.
  ASSERT_TRUE(WriteBlock(f, "xyzw", 4, written, true, false, none));
  EXPECT_EQ(written, 4u);
  CloseFile(f);
  EXPECT_EQ(dir.Read("f.bin"), "AAAAxyzwCCCC");
}

// The seconds are the byte count divided by the bytes per second, rounded down: 441000 / (44100 *
// 2 channels * 2 bytes) = 2.5, printed as 2. Half a second prints 0, while zero bytes print no
// message.
TEST(WriteSilence, WritesTheZeroLevelAndItsWholeSeconds) {
  struct Case {
    WavFormat format;
    uint32_t bytes;
    const char* message;
    // Silence is 0 in signed 16-bit samples but 128, the middle of the range, in unsigned 8-bit
    // ones.
    char level;
  };
  const Case cases[] = {
      {MakeWavFormat(2, 44100, 16), 88200, "無音部付加 0 秒\n", 0},  // -addspc 0.5
      {MakeWavFormat(2, 44100, 16), 441000, "無音部付加 2 秒\n", 0},
      {MakeWavFormat(1, 8000, 8), 200000, "無音部付加 25 秒\n", static_cast<char>(128)},
      {MakeWavFormat(1, 8000, 8), 0, "", 0},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    FileHandle f = OpenFile(dir.File("s.raw"), OpenMode::kCreate);
    test::FdCapture err;
    EXPECT_TRUE(WriteSilence(f, c.bytes, c.format));
    EXPECT_EQ(err.Stop(), test::Cp932(c.message));
    CloseFile(f);
    EXPECT_EQ(dir.Read("s.raw"), std::string(c.bytes, c.level)) << c.bytes;
  }
}

TEST(OpenStreams, FailuresPrintTheirMessageAndLeaveNothingOpen) {
  test::TempDir dir;
  dir.Write("in.wav", "input");
  std::string in = dir.File("in.wav");
  std::string missing = dir.File("missing.wav");
  std::string bad_out = dir.File("no-dir/out.wav");
  struct Case {
    std::string in_name, out_name;
    bool open_read, overwrite;
    std::string message;
  };
  const Case cases[] = {
      {in, "", false, true, "ファイルをオープン出来ません[bOpenReadFile]\n"},
      {missing, "", true, true, "ファイルをオープン出来ません[bOverW]\n"},
      {missing, dir.File("out.wav"), true, false, "ファイルをオープン出来ません\n"},
      {in, bad_out, true, false, "ファイル " + bad_out + " を作成出来ません\n" + bad_out + ": No such file or directory\n"},
      {in, bad_out, false, false, "ファイル " + bad_out + " を作成出来ません\n" + bad_out + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // Counted before the capture starts and compared after it stops, so that the capture's own
    // descriptors do not enter the result.
    int fds = OpenDescriptorCount();
    // Preset to a plausible descriptor number: a failure must set both to kNoFile, or a caller's
    // cleanup could close a descriptor it does not own.
    FileHandle hin = 5, hout = 5;
    ChildProcess child;
    test::FdCapture err;
    EXPECT_FALSE(OpenStreams({.in_name = c.in_name, .out_name = c.out_name,
                              .open_read = c.open_read, .overwrite = c.overwrite},
                             hin, hout, child));
    EXPECT_EQ(err.Stop(), test::Cp932(c.message));
    EXPECT_EQ(hin, kNoFile);
    EXPECT_EQ(hout, kNoFile);
    EXPECT_EQ(OpenDescriptorCount(), fds) << c.message;
  }
  // Refused before anything is opened: the output does not exist afterwards.
  EXPECT_FALSE(dir.Exists("out.wav"));
}

TEST(OpenStreams, OpensEachKindOfInputAndOutput) {
  test::TempDir dir;
  dir.Write("in.wav", "input");
  dir.Write("out.wav", "old contents");
  ChildProcess child;
  FileHandle in = kNoFile, out = kNoFile;
  // File to file: the old file stays whole until the finished output
  // replaces it.
  ASSERT_TRUE(OpenStreams({.in_name = dir.File("in.wav"), .out_name = dir.File("out.wav")},
                          in, out, child));
  EXPECT_NE(in, out);
  char buf[5];
  EXPECT_EQ(ReadFull(in, buf, 5), 5);
  ASSERT_TRUE(WriteAll(out, "new", 3));
  EXPECT_EQ(dir.Read("out.wav"), "old contents");
  CloseFile(in);
  CloseFile(out);
  // Comes after the close, when the new contents are complete. It takes no argument and finds the
  // pending output by itself.
  ASSERT_TRUE(ReplaceWithFinishedOutput());
  EXPECT_EQ(dir.Read("out.wav"), "new");
  // Standard input to standard output.
  ASSERT_TRUE(OpenStreams({.in_name = "stdin", .out_name = "stdout", .in_is_stdin = true,
                           .out_not_file = true}, in, out, child));
  // These are the process's own streams, so the test does not close them.
  EXPECT_EQ(in, StdinHandle());
  EXPECT_EQ(out, StdoutHandle());
  // No input (generated silence), file output.
  ASSERT_TRUE(OpenStreams({.in_name = "nosignal", .out_name = dir.File("o2.wav"),
                           .open_read = false}, in, out, child));
  EXPECT_EQ(in, kNoFile);
  CloseFile(out);
  ASSERT_TRUE(ReplaceWithFinishedOutput());
  EXPECT_TRUE(dir.Exists("o2.wav"));
  // In place: one read-write handle.
  ASSERT_TRUE(OpenStreams({.in_name = dir.File("in.wav"), .out_name = "", .overwrite = true},
                          in, out, child));
  EXPECT_EQ(in, out);
  EXPECT_EQ(ReadFull(in, buf, 5), 5);
  uint32_t written = 0;
  // Reading and writing share one file position, which is 5 after the read. Without the rewind
  // flag INPUT would be appended after the old text.
  ASSERT_TRUE(WriteBlock(out, "INPUT", 5, written, true, false, child));
  // One close is enough, as in and out are the same descriptor. No replace step follows, because
  // the file itself was changed.
  CloseFile(in);
  EXPECT_EQ(dir.Read("in.wav"), "INPUT");
}

}  // namespace
}  // namespace sondrix
