#include "settings/settings_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

#include "platform/file.h"
#include "platform/message.h"
#include "support/cli_runner.h"
#include "support/memory_fd.h"
#include "support/messages.h"

namespace sondrix {
namespace {

using test::MemFd;

// Messages in UTF-8 so the expected texts can be written as they are.
class SettingsText : public ::testing::Test {
 protected:
  test::Utf8Messages utf8_;
};

std::vector<std::string> Entries(const std::string& text, int first = 0) {
  ArgumentTable table;
  for (int i = 0; i < first; ++i) table.Append("pre" + std::to_string(i));
  int n = ExpandArgumentText(text, table, first);
  std::vector<std::string> out;
  for (int i = first; i < table.Count(); ++i) out.push_back(table.At(i));
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

bool FdOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

bool ReadMapped(int fd, std::string& text) {
  std::string number = std::to_string(fd);
  std::vector<std::string> args = {"sondrix", "-fmap", number};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return ReadMappedArguments(static_cast<int>(argv.size()), argv.data(), text);
}

using Strings = std::vector<std::string>;

TEST_F(SettingsText, SettingsFileLinesBecomeEntries) {
  struct Case {
    const char* file;
    Strings entries;
  } cases[] = {
      {"# filter settings\n-lpf 8000 -firln 255\n-silent\n",
       {"-lpf", "8000", "-firln", "255", "-silent"}},
      // The last line with and without its line feed is taken once.
      {"in.wav out.wav\n", {"in.wav", "out.wav"}},
      {"in.wav\nout.wav", {"in.wav", "out.wav"}},
      // Empty lines, blank lines and comments after blanks add nothing.
      {"\n   \n   # -lpf 100\n\r\n-mix\n", {"-mix"}},
      // CR LF line ends and trailing blanks are removed.
      {"  -buf 512  \r\n-silent\r\n", {"-buf", "512", "-silent"}},
      // A quoted argument keeps its blank.
      {"-udef1 \"two words\"\n", {"-udef1", "two words"}},
      // A '#' that does not start the line is ordinary text.
      {"-udef1 a#b\n", {"-udef1", "a#b"}},
      {"", {}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    dir.Write("set.txt", c.file);
    std::string text;
    ASSERT_TRUE(ReadSettingsFile(dir.File("set.txt"), text)) << c.file;
    EXPECT_LE(text.size(), kMaxExpansionChars);
    EXPECT_EQ(Entries(text), c.entries) << c.file;
  }
}

TEST_F(SettingsText, SettingsFileNextToTheProgramIsFound) {
  std::string program = ExecutablePath();
  ASSERT_FALSE(program.empty());
  std::filesystem::path beside =
      std::filesystem::path(program).parent_path() / ("names-fallback-" + std::to_string(getpid()) + ".txt");
  { std::ofstream(beside) << "-silent\n"; }
  std::string text;
  bool ok = ReadSettingsFile("no/such/dir/" + beside.filename().string(), text);
  std::filesystem::remove(beside);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Entries(text), Strings{"-silent"});
}

TEST_F(SettingsText, SettingsFileThatCannotBeOpenedOrIsTooLong) {
  std::string text = "old";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadSettingsFile("/nonexistent-dir/never-there.txt", text));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "設定ファイルを開けません\n/nonexistent-dir/never-there.txt: No such file or directory\n");

  test::TempDir dir;
  // A directory opens on this system but is no settings file.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadSettingsFile(dir.path(), text));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "設定ファイルを開けません\n" + dir.path() + ": Is a directory\n");

  // Exactly 4095 characters of entries (the blank after the last line
  // does not count) fit; one more character does not.
  dir.Write("fits.txt", "-a " + std::string(4092, 'x') + "\n");
  ASSERT_TRUE(ReadSettingsFile(dir.File("fits.txt"), text));
  EXPECT_EQ(text.size(), 4095u);
  dir.Write("long.txt", "-a\n-b " + std::string(4090, 'y') + "\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadSettingsFile(dir.File("long.txt"), text));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("設定ファイルの内容が長すぎます"),
            std::string::npos);
}

TEST_F(SettingsText, MappedTextIsCleanedAndTheDescriptorClosed) {
  int fd = MemFd("-lpf 1000 # low pass\r\n-silent in.wav out.wav");
  std::string text;
  ASSERT_TRUE(ReadMapped(fd, text));
  EXPECT_EQ(Entries(text), (Strings{"-lpf", "1000", "-silent", "in.wav", "out.wav"}));
  EXPECT_FALSE(FdOpen(fd));

  // A comment runs to the line feed only; the text ends at a NUL.
  fd = MemFd(std::string("#a\n-x#y\n-z\0-never", 17));
  ASSERT_TRUE(ReadMapped(fd, text));
  EXPECT_EQ(text, " -x -z");
}

TEST_F(SettingsText, MappedTextWithoutNulIsBoundedAndNeverCut) {
  // 4095 characters fit, with or without a NUL after them.
  std::string text;
  int fd = MemFd(std::string(kMaxExpansionChars, 'a'));
  ASSERT_TRUE(ReadMapped(fd, text));
  EXPECT_EQ(text, std::string(kMaxExpansionChars, 'a'));
  fd = MemFd(std::string(kMaxExpansionChars, 'b') + std::string(1, '\0') + std::string(5000, 'c'));
  ASSERT_TRUE(ReadMapped(fd, text));
  EXPECT_EQ(text, std::string(kMaxExpansionChars, 'b'));

  // A longer text would lose its end (the names come last): refused, and the
  // descriptor is closed all the same.
  for (size_t size : {kMaxExpansionChars + 1, size_t{10000}}) {
    fd = MemFd("-silent " + std::string(size - 8, 'x'));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadMapped(fd, text)) << size;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "引き渡された引数が長すぎます(4095 文字まで)\n");
    EXPECT_FALSE(FdOpen(fd));
  }
}

TEST_F(SettingsText, MappedTextThatCannotBeRead) {
  testing::internal::CaptureStderr();
  int fd = MemFd("-silent");
  close(fd);  // a number that is no open descriptor
  std::string text;
  EXPECT_FALSE(ReadMapped(fd, text));
  // 0 (or a text without digits) never reads our stdin.
  std::vector<std::string> args = {"sondrix", "-fmap"};
  std::vector<char*> argv = {args[0].data(), args[1].data()};
  EXPECT_FALSE(ReadMappedArguments(2, argv.data(), text));
  args[1] = "0";
  argv[1] = args[1].data();
  EXPECT_FALSE(ReadMappedArguments(2, argv.data(), text));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SettingsText, ArgumentTextSplitting) {
  struct Case {
    std::string text;
    Strings entries;
  } cases[] = {
      {"  -a  b \r\n c ", {"-a", "b", "c"}},
      {"\"two words\" next", {"two words", "next"}},
      {"\"\" x", {"", "x"}},
      // The character right after a closing quote is passed over.
      {"\"a b\"c d", {"a b", "d"}},
      // A quote last, or never closed, ends the text.
      {"x \"a\"", {"x", "a"}},
      {"x \"open to the end", {"x", "open to the end"}},
      {"x \"", {"x", ""}},
      // A quote inside an unquoted entry is ordinary.
      {"a\"b c\"", {"a\"b", "c\""}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries(c.text), c.entries) << c.text;
}

TEST_F(SettingsText, ArgumentTextLimits) {
  // Entries from first on are replaced.
  ArgumentTable table;
  for (const char* s : {"sondrix", "-f", "old1", "old2"}) table.Append(s);
  EXPECT_EQ(ExpandArgumentText("new", table, 1), 1);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table.At(1), "new");

  // At most 255 entries per text, and never past the table.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "e" + std::to_string(i) + " ";
  ArgumentTable t2;
  t2.Append("sondrix");
  EXPECT_EQ(ExpandArgumentText(many, t2, 1), 255);
  EXPECT_EQ(t2.At(255), "e254");
  ArgumentTable t3;
  for (int i = 0; i < 250; ++i) t3.Append("x");
  EXPECT_EQ(ExpandArgumentText(many, t3, 250), 6);
  EXPECT_TRUE(t3.Full());

  // An entry that does not fit is refused, never cut.
  ArgumentTable t4;
  std::string exact(kMaxEntryChars, 'n');
  EXPECT_EQ(ExpandArgumentText(exact, t4, 0), 1);
  EXPECT_EQ(t4.At(0), exact);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExpandArgumentText("-a " + exact + "n", t4, 0), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("引数が長すぎます"), std::string::npos);
}

TEST_F(SettingsText, ClockTimes) {
  struct Case {
    const char* text;
    bool clock;
    double seconds;
  } cases[] = {
      {"1:30:00", true, 5400},   {"0:0:1.5", true, 1.5},   {"0:1.5:0", true, 90},
      {"-1:0:30", true, -3570},  {"::", true, 0},          {"a:b:2", true, 2},
      {"0:0:1e1", true, 10},     {"+.5:0:0", true, 1800},  {"00000001:00:00", true, 3600},
      {"1:30", false, 0},        {"1:2:3:4", false, 0},    {"", false, 0},
      {"90", false, 0},
  };
  for (const Case& c : cases) {
    double seconds = -999;
    EXPECT_EQ(ParseClockTime(c.text, seconds), c.clock) << c.text;
    if (c.clock) {
      EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
    }
  }
}

}  // namespace
}  // namespace sondrix
