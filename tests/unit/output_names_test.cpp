/*
 * Checks how MakeOutputName names the n-th output of a run, either by numbering the given name or
 * by taking a line from a list. The list comes from a text file or an inherited mapping, chosen
 * through g_Settings, and is loaded once and then kept between calls. A test that switches to
 * another source must therefore call ResetOutputNameList first. Outputs beyond the end of the
 * list, or with a list that cannot be read, get numbered names.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "platform/message.h"
#include "settings/run_settings.h"
#include "settings/settings_text.h"
#include "support/cli_runner.h"
#include "support/memory_fd.h"
#include "support/messages.h"

namespace sondrix {
namespace {

using test::MemFd;

class OutputNames : public ::testing::Test {
 protected:
  test::Utf8Messages utf8_;
  void SetUp() override {
    ResetRunSettings();
    // The loaded list outlives a test, so without this a test could get names that another one had
    // read.
    ResetOutputNameList();
  }
  void TearDown() override {
    ResetOutputNameList();
  }

  // Names of outputs 0 .. count-1, in the order the run makes them.
  static std::vector<std::string> Names(const std::string& given, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      std::string name;
      // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
      // function that returns a vector.
      EXPECT_TRUE(MakeOutputName(given, i, name)) << i;
      names.push_back(name);
    }
    return names;
  }
};

using Strings = std::vector<std::string>;

// The number goes before the last dot that follows the last separator, slash or backslash, so the
// dot in rec.d does not count and take.one.wav becomes take.one-012.wav. It is padded to three
// digits but not cut: 1234 stays whole.
TEST_F(OutputNames, NumberedNames) {
  struct Case {
    const char* given;
    int number;
    const char* name;
  } cases[] = {
      {"out.wav", 0, "out-000.wav"},
      {"out.wav", 1, "out-001.wav"},
      {"out.wav", 1234, "out-1234.wav"},
      {"out", 0, "out-000"},
      {"C:\\rec\\take.one.wav", 12, "C:\\rec\\take.one-012.wav"},
      {"C:\\rec.d\\take", 12, "C:\\rec.d\\take-012"},
      {"/home/u/rec.d/take", 7, "/home/u/rec.d/take-007"},
      {"/home/u/rec.d/take.wav", 7, "/home/u/rec.d/take-007.wav"},
      {"", 3, "-003"},
  };
  for (const Case& c : cases) {
    std::string name;
    ASSERT_TRUE(MakeOutputName(c.given, c.number, name)) << c.given;
    EXPECT_EQ(name, c.name) << c.given << " " << c.number;
  }
}

TEST_F(OutputNames, ListFileNamesThenNumberedNames) {
  test::TempDir dir;
  // Outer blanks and the CR are trimmed, blank lines are skipped, the blank inside a name stays,
  // and the last line counts without an LF.
  dir.Write("list.txt", "  first.wav  \r\n\n   \nsecond one.wav\nthird.wav");
  g_Settings.bOutList = true;
  g_Settings.szOutListFile = dir.File("list.txt");
  // Numbering uses the output's own index, so the fourth output is name-003, not name-000.
  EXPECT_EQ(Names("name.wav", 5), (Strings{"first.wav", "second one.wav", "third.wav",
                                           "name-003.wav", "name-004.wav"}));
  // The list is read once: a changed file does not change later names.
  dir.Write("list.txt", "other.wav\n");
  std::string name;
  ASSERT_TRUE(MakeOutputName("name.wav", 1, name));
  EXPECT_EQ(name, "second one.wav");
}

TEST_F(OutputNames, AtMost128NamesAreTaken) {
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "n" + std::to_string(i) + "\n";
  g_Settings.bOutList = true;
  g_Settings.hOutListMap = static_cast<uint32_t>(MemFd(lines));
  Strings names = Names("x.wav", 130);
  EXPECT_EQ(names[127], "n127");
  EXPECT_EQ(names[128], "x-128.wav");
  EXPECT_EQ(names[129], "x-129.wav");

  // Without this the names from the mapping would still be in place and the file would not be
  // read.
  ResetOutputNameList();
  test::TempDir dir;
  dir.Write("list.txt", lines);
  g_Settings.hOutListMap = 0;
  g_Settings.szOutListFile = dir.File("list.txt");
  names = Names("x.wav", 129);
  EXPECT_EQ(names[127], "n127");
  EXPECT_EQ(names[128], "x-128.wav");
}

TEST_F(OutputNames, MappedListLinesAreTakenAsTheyAre) {
  int fd = MemFd("a.wav\r\n\n c.wav\n");
  g_Settings.bOutList = true;
  g_Settings.hOutListMap = static_cast<uint32_t>(fd);
  // CR stays, an empty line is an empty name, the final LF starts no name.
  EXPECT_EQ(Names("o.wav", 4), (Strings{"a.wav\r", "", " c.wav", "o-003.wav"}));
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed after the one read
}

TEST_F(OutputNames, UnreadableListsFallBackToNumberedNames) {
  g_Settings.bOutList = true;
  g_Settings.szOutListFile = "/nonexistent-dir/list.txt";
  testing::internal::CaptureStderr();
  EXPECT_EQ(Names("o.wav", 2), (Strings{"o-000.wav", "o-001.wav"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "出力ファイル設定ファイルを開けません\n/nonexistent-dir/list.txt: No such file or directory\n");

  ResetOutputNameList();
  // The capture starts before the descriptor is closed. Started later, it could be given the freed
  // number for itself, and the number would then be open again.
  testing::internal::CaptureStderr();
  int fd = MemFd("");
  close(fd);  // a number that is no open descriptor
  g_Settings.hOutListMap = static_cast<uint32_t>(fd);
  EXPECT_EQ(Names("o.wav", 1), Strings{"o-000.wav"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "MapViewOfFileEx に失敗しました(継承ハンドル = " + std::to_string(fd) + ")\n");
}

TEST_F(OutputNames, WithoutListFlagNoListIsRead) {
  test::TempDir dir;
  dir.Write("list.txt", "listed.wav\n");
  g_Settings.szOutListFile = dir.File("list.txt");
  EXPECT_EQ(Names("o.wav", 1), Strings{"o-000.wav"});
}

TEST_F(OutputNames, NamesTooLongAreRefusedNotCut) {
  std::string name = "kept";
  std::string stem(251, 's');  // stem + "-000" + ".wav" = 259 characters
  ASSERT_TRUE(MakeOutputName(stem + ".wav", 0, name));
  EXPECT_EQ(name.size(), 259u);
  name = "kept";
  testing::internal::CaptureStderr();
  // One more character makes 260, which is refused, and the caller's string keeps its value.
  EXPECT_FALSE(MakeOutputName(stem + "s.wav", 0, name));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("出力ファイル名が長すぎます"),
            std::string::npos);
  EXPECT_EQ(name, "kept");

  std::string listed(260, 'l');
  g_Settings.bOutList = true;
  g_Settings.hOutListMap = static_cast<uint32_t>(MemFd("ok.wav\n" + listed + "\n"));
  // An overlong line spoils only its own output: index 0 still gets ok.wav, while index 1 fails
  // instead of falling back to o-001.wav.
  ASSERT_TRUE(MakeOutputName("o.wav", 0, name));
  EXPECT_EQ(name, "ok.wav");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(MakeOutputName("o.wav", 1, name));
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace sondrix
