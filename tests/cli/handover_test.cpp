// A front-end hands the command line over through a descriptor it leaves
// open across exec.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/memory_fd.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

TEST(HandOver, MappedArgumentsReachTheParser) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX descriptor is no Win32 mapping handle; the Windows hand-over has a test of its own");
  TempDir dir;
  int fd = MemFd("# from the front-end\n-nosuchopt in.wav out.wav\n");
  RunResult r = RunSondrix(dir, {"-fmap", std::to_string(fd)}, {.stdin_data = "\n\n\n\n"});
  close(fd);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r, "sondrix: '-nosuchopt' は不明なオプションです\n")) << FromCp932(r.err);
}

TEST(HandOver, TextTooLongForTheTableIsRefusedNotCut) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX descriptor is no Win32 mapping handle; the Windows hand-over has a test of its own");
  TempDir dir;
  // Cut at 4095 characters, this text would end in "out_with_a_l" and
  // write that file instead.
  std::string text;
  for (int i = 0; i < 19; ++i) text += "-udef1 " + std::string(200, 'x') + " ";
  text += "-udef2 " + std::string(4095 - 21 - text.size() - 8, 'y') + " ";
  text += "nosignal out_with_a_long_name.wav\n";
  ASSERT_EQ(text.substr(4095 - 21, 21), "nosignal out_with_a_l");
  int fd = MemFd(text);
  RunResult r = RunSondrix(dir, {"-fmap", std::to_string(fd)}, {.stdin_data = "\n\n\n\n"});
  close(fd);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(FromCp932(r.err), "引き渡された引数が長すぎます(4095 文字まで)\n");
  EXPECT_FALSE(dir.Exists("out_with_a_l"));
  EXPECT_FALSE(dir.Exists("out_with_a_long_name.wav"));
}

TEST(HandOver, StandardStreamsAreNeverHandedOver) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX descriptor is no Win32 mapping handle; the Windows hand-over has a test of its own");
  TempDir dir;
  // Two and a half seconds from standard input, so that no input file holds
  // a low descriptor number: taking descriptor 2 as the name list would close
  // stderr, and the messages would go into the first piece opened after it.
  const std::string data = Pcm16(Sine16(440, 8000, 44100, 110250, 2));
  RunResult r = RunSondrix(dir, {"-silent", "-nochkhdd", "-split", "1", "-outfile_fm", "2", "-", "t.wav"},
                           {.stdin_data = BuildWav({}, data)});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_NE(r.err.find(Cp932("MapViewOfFileEx に失敗しました(継承ハンドル = 2)\n")), std::string::npos)
      << FromCp932(r.err);
  EXPECT_NE(r.err.find(Cp932("終了しました(sondrix)")), std::string::npos) << FromCp932(r.err);
  for (const char* piece : {"t-000.wav", "t-001.wav", "t-002.wav"}) {
    ParsedWav wav = ParseWav(dir.Read(piece));
    ASSERT_TRUE(wav.ok) << piece << ": " << wav.error;
    EXPECT_EQ(dir.Read(piece).size(), 44 + wav.data_size) << piece;
  }
  EXPECT_EQ(ParseWav(dir.Read("t-000.wav")).data, data.substr(0, 176400));
}

TEST(HandOver, DescriptorThatIsNotOpenFailsSilently) {
  TempDir dir;
  const int fd = 987;  // high enough that the runner's own pipes never take it
  ASSERT_EQ(fcntl(fd, F_GETFD), -1);
  RunResult r = RunSondrix(dir, {"-fmap", std::to_string(fd)}, {.stdin_data = "\n\n\n\n"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.empty());
}

// A settings file and a name list that are not where their names point are
// taken from the program's own directory instead.
TEST(HandOver, FilesBesideTheProgramAreFound) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, Pcm16(std::vector<int16_t>(2 * (44100 + 22050), 5))));
  const std::filesystem::path beside = std::filesystem::path(SondrixBinary()).parent_path();
  const std::string tag = "beside-" + std::to_string(getpid());
  const std::filesystem::path settings = beside / (tag + ".txt");
  const std::filesystem::path names = beside / (tag + "-names.txt");
  { std::ofstream(settings) << "-silent -split 1 -outfile nowhere/" << tag << "-names.txt\n"; }
  { std::ofstream(names) << "first.wav\nsecond.wav\n"; }
  RunResult r = RunSondrix(dir, {"-f", "no/such/dir/" + tag + ".txt", "in.wav", "out.wav"});
  std::filesystem::remove(settings);
  std::filesystem::remove(names);
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_EQ(ParseWav(dir.Read("first.wav")).data.size(), 176400u);
  EXPECT_EQ(ParseWav(dir.Read("second.wav")).data.size(), 88200u);
  EXPECT_FALSE(dir.Exists("out.wav"));
}

}  // namespace
}  // namespace sondrix::test
