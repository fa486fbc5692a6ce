/*
 * Checks how ParseArguments turns a command line into g_Settings and a ParseResult. Entries from a
 * settings file (-f) or a mapping (-fmap) take the place of that option in a table of at most 256
 * entries, program name included. Options are read from the front, and the last two entries are
 * left as the input and output names unless -info takes over. Special names, output numbering and
 * the % templates of -pipeout and -exec then settle the final fields. Most tests go through the
 * fixture's Parse, which starts from fresh settings and keeps the messages for comparison.
 */
#include "settings/parse_command_line.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message.h"
#include "settings/settings_text.h"
#include "support/cli_runner.h"
#include "support/memory_fd.h"
#include "support/messages.h"
#include "support/parse_arguments.h"

namespace sondrix {
namespace {

using test::MemFd;

class ParseCommandLineTest : public ::testing::Test {
 protected:
  test::Utf8Messages utf8_;

  // Runs one command line from default settings, so the tests can call it repeatedly without
  // carrying options over. unknown_ and err_ describe the latest call only and must be checked
  // before the next one.
  ParseResult Parse(const std::vector<std::string>& args) {
    unknown_.clear();
    testing::internal::CaptureStderr();
    ParseResult r = test::ParseFresh(args, &unknown_);
    err_ = testing::internal::GetCapturedStderr();
    return r;
  }

  std::string unknown_;
  std::string err_;
};

// Options consume their values without regard to the names, and the parse succeeds only if exactly
// two entries are left. With -eq 3 1 in.wav out.wav the three levels are 1, in.wav and out.wav, so
// no names remain and the result is kUsage.
TEST_F(ParseCommandLineTest, EntryCountMustLeaveExactlyTheTwoNames) {
  struct Case {
    std::vector<std::string> args;
    ParseResult result;
  } cases[] = {
      {{"in.wav", "out.wav"}, ParseResult::kOk},
      {{"in.wav"}, ParseResult::kUsage},
      {{}, ParseResult::kUsage},
      // -vol takes in.wav as its value: one name is missing.
      {{"-vol", "in.wav", "out.wav"}, ParseResult::kUsage},
      {{"-bpf", "100", "in.wav", "out.wav"}, ParseResult::kUsage},
      // Positional lists run into the names without a check of their own.
      {{"-eq", "3", "1", "in.wav", "out.wav"}, ParseResult::kUsage},
      {{"-cutm", "2", "1", "2", "in.wav", "out.wav"}, ParseResult::kUsage},
      {{"-cutmb", "1", "0", "out.wav"}, ParseResult::kUsage},
      {{"in.wav", "out.wav", "extra"}, ParseResult::kUnknownOption},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(Parse(c.args), c.result) << joined;
  }
  // Parse clears unknown_ on each call, so this holds only while the case with the extra name
  // stays last in the table.
  EXPECT_EQ(unknown_, "in.wav");  // the last case: "in.wav" stands where an option must
}

// Unlike the lists above, these options compare their count with the entries before the input name
// and fail with a message of their own. -addsin takes three values per tone, so a count of 2 needs
// six entries and the three given are too few.
TEST_F(ParseCommandLineTest, ListOptionsCheckThatTheirValuesEndBeforeTheInputName) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-addsin", "2", "440", "6", "0", "in.wav", "out.wav"}, "-addsin の指定に誤りがあります\n"},
      {{"-split2", "2", "10", "in.wav", "out.wav"}, "-split2 の指定に誤りがあります\n"},
      {{"-split3", "3", "10", "20", "in.wav", "out.wav"}, "-split3 の指定に誤りがあります\n"},
      {{"-splitbm", "1", "in.wav", "out.wav"}, "-splitbm の指定に誤りがあります\n"},
      // A count clamped to the maximum is checked after clamping.
      {{"-split2", "500", "1", "2", "in.wav", "out.wav"}, "-split2 の指定に誤りがあります\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.args), ParseResult::kFailed) << c.message;
    EXPECT_EQ(err_, c.message);
  }
  // A list that just fits.
  EXPECT_EQ(Parse({"-split2", "2", "10", "20", "in.wav", "out.wav"}), ParseResult::kOk);
  // A count of 0 is valid and takes no values, so the next entry is already the input name.
  EXPECT_EQ(Parse({"-split2", "0", "in.wav", "out.wav"}), ParseResult::kOk);
  EXPECT_EQ(Parse({"-addsin", "1", "440", "6", "0", "in.wav", "out.wav"}), ParseResult::kOk);
}

// -info is a mode: it may follow options, and every entry after it is an input.
TEST_F(ParseCommandLineTest, InfoTakesEveryEntryAfterItAsAnInput) {
  ASSERT_EQ(Parse({"-info", "x.wav"}), ParseResult::kOk);
  EXPECT_TRUE(g_Settings.bInfoOnly);
  EXPECT_EQ(g_Settings.szInName, "x.wav");
  EXPECT_EQ(g_Settings.InfoNames, std::vector<std::string>{"x.wav"});
  EXPECT_EQ(g_Settings.szOutName, "");
  // The start time stays zero in this mode, whereas a normal parse fills it in, as the -split case
  // in TemplatesSeeTheNumberedOutputFile shows.
  EXPECT_EQ(g_Settings.StartTime.wYear, 0);  // not taken

  // After -info even an entry that looks like an option is kept as a file name, so -bogus is not
  // reported as unknown.
  ASSERT_EQ(Parse({"-info", "x.wav", "-bogus", "y"}), ParseResult::kOk);
  EXPECT_EQ(g_Settings.InfoNames, (std::vector<std::string>{"x.wav", "-bogus", "y"}));

  // Options in front of -info still take effect. -buf counts in units of 1024 bytes, so 64 gives
  // 65536.
  ASSERT_EQ(Parse({"-silent", "-buf", "64", "-info", "x.wav", "y.wav"}), ParseResult::kOk);
  EXPECT_TRUE(g_Settings.bInfoOnly);
  EXPECT_FALSE(g_Settings.bShowProgress);
  EXPECT_EQ(g_Settings.nBufferSize, 64 * 1024);
  EXPECT_EQ(g_Settings.InfoNames, (std::vector<std::string>{"x.wav", "y.wav"}));

  // In the places of the names too: never a file named "-info".
  ASSERT_EQ(Parse({"-silent", "-info", "rec.wav"}), ParseResult::kOk);
  EXPECT_EQ(g_Settings.InfoNames, std::vector<std::string>{"rec.wav"});

  // With no file after it, -info is a usage error wherever it stands, and the fault names the
  // option.
  for (const std::vector<std::string>& none : {std::vector<std::string>{"-info"},
                                               std::vector<std::string>{"-silent", "-info"},
                                               std::vector<std::string>{"-buf", "64", "-info"}}) {
    CommandLineFault fault;
    // ParseArguments is called directly here to get at the fault, so the reset that Parse
    // otherwise brings must be done by hand.
    ResetRunSettings();
    std::vector<std::string> all = {"sondrix"};
    all.insert(all.end(), none.begin(), none.end());
    std::vector<char*> argv;
    // The pointers are taken only once the vector is complete, since adding strings later could
    // move them and leave argv dangling.
    for (auto& a : all) argv.push_back(a.data());
    // argv ends with a null pointer as in main, and the count passed below does not include it.
    argv.push_back(nullptr);
    EXPECT_EQ(ParseArguments(static_cast<int>(all.size()), argv.data(), nullptr, &fault), ParseResult::kUsage);
    EXPECT_EQ(fault.option, "-info");
  }
}

// Options match by whole string and case: no abbreviation, no value joined to the name, no doubled
// dash. The text is reported back exactly as given.
TEST_F(ParseCommandLineTest, UnknownOptionsAreExactWholeStrings) {
  for (const char* entry : {"-LPF", "-lpf8000", "-sil", "--silent", "-silentx"}) {
    EXPECT_EQ(Parse({entry, "in.wav", "out.wav"}), ParseResult::kUnknownOption) << entry;
    EXPECT_EQ(unknown_, entry);
  }
}

TEST_F(ParseCommandLineTest, SpecialInputNames) {
  for (const char* name : {"stdin", "-"}) {
    ASSERT_EQ(Parse({name, "out.wav"}), ParseResult::kOk);
    EXPECT_TRUE(g_Settings.bStdin) << name;
    EXPECT_TRUE(g_Settings.bEndless) << name;
  }
  ASSERT_EQ(Parse({"nosignal", "out.wav"}), ParseResult::kOk);
  EXPECT_TRUE(g_Settings.bNoSignal);
  EXPECT_FALSE(g_Settings.bStdin);
  EXPECT_EQ(g_Settings.InFormat.nChannels, 1);
  EXPECT_EQ(g_Settings.InFormat.nSamplesPerSec, 22050u);
  EXPECT_EQ(g_Settings.InFormat.wBitsPerSample, 16);
  // 7938000 bytes are 180 seconds of the default format: 22050 samples * 1 channel * 2 bytes =
  // 44100 bytes per second.
  EXPECT_EQ(g_Settings.nDataSize, 7938000u);

  // A rate from -nosignal is kept.
  ASSERT_EQ(Parse({"-nosignal", "2", "8000", "2", "8", "nosignal", "out.wav"}), ParseResult::kOk);
  EXPECT_EQ(g_Settings.InFormat.nSamplesPerSec, 8000u);
  // 8000 samples * 2 channels * 1 byte = 16000 bytes per second, for 2 seconds.
  EXPECT_EQ(g_Settings.nDataSize, 32000u);
}

TEST_F(ParseCommandLineTest, SpecialOutputNames) {
  ASSERT_EQ(Parse({"in.wav", "stdout"}), ParseResult::kOk);
  EXPECT_TRUE(g_Settings.bStdout);
  EXPECT_FALSE(g_Settings.bWaveOut);
  EXPECT_EQ(g_Settings.szOutName, "stdout");

  ASSERT_EQ(Parse({"in.wav", "waveout"}), ParseResult::kOk);
  // bStdout is set for the sound device as well, so it alone does not tell the two apart; bWaveOut
  // does.
  EXPECT_TRUE(g_Settings.bStdout);
  EXPECT_TRUE(g_Settings.bWaveOut);
  EXPECT_EQ(g_Settings.szOutName, "waveout");

  // The pipe wins over the sound device.
  ASSERT_EQ(Parse({"-pipeout", "enc", "in.wav", "waveout"}), ParseResult::kOk);
  EXPECT_TRUE(g_Settings.bStdout);
  EXPECT_FALSE(g_Settings.bWaveOut);
  // The pipe also replaces the name, so waveout is not left in szOutName.
  EXPECT_EQ(g_Settings.szOutName, "stdout");
}

TEST_F(ParseCommandLineTest, TemplatesSeeTheNumberedOutputFile) {
  // In these templates %a is the output name as given, %f the same without directory and
  // extension, and %^ a double quote. dir/out.wav thus gives out for %f.
  ASSERT_EQ(Parse({"-pipeout", "enc -o %f.mp3 %^%a%^", "-exec", "post %a", "in.wav", "dir/out.wav"}),
            ParseResult::kOk);
  const RunSettings& s = g_Settings;
  EXPECT_TRUE(s.bStdout);
  EXPECT_EQ(s.szOutName, "stdout");
  // szOutName now says stdout, so the real file name survives only here, and this is the name the
  // templates use.
  EXPECT_EQ(s.szOutFileName, "dir/out.wav");
  EXPECT_EQ(s.szPipeCmd, "enc -o out.mp3 \"dir/out.wav\"");
  // The command is split into arguments after expansion, and the quotes group a word without
  // becoming part of it.
  EXPECT_EQ(s.PipeArgs, (std::vector<std::string>{"enc", "-o", "out.mp3", "dir/out.wav"}));
  EXPECT_EQ(s.szExecCmd, "post dir/out.wav");
  EXPECT_EQ(s.ExecArgs, (std::vector<std::string>{"post", "dir/out.wav"}));

  // Splitting numbers the first name before it is expanded.
  ASSERT_EQ(Parse({"-split", "60", "-udef1", "take", "-exec", "x %f", "in.wav", "rec_%1.wav"}),
            ParseResult::kOk);
  // %1 stands for the -udef1 text, and -split adds the number of the first output: rec_%1.wav
  // becomes rec_take-000.wav.
  EXPECT_EQ(g_Settings.szOutName, "rec_take-000.wav");
  EXPECT_EQ(g_Settings.szOutFileName, "rec_take-000.wav");
  EXPECT_EQ(g_Settings.szExecCmd, "x rec_take-000");
  EXPECT_NE(g_Settings.StartTime.wYear, 0);

  // Silence modes 1 to 3 number it too; the head cut (4) does not.
  ASSERT_EQ(Parse({"-nosound", "1", "10", "in.wav", "o.wav"}), ParseResult::kOk);
  EXPECT_EQ(g_Settings.szOutName, "o-000.wav");
  ASSERT_EQ(Parse({"-headcutting", "10", "in.wav", "o.wav"}), ParseResult::kOk);
  EXPECT_EQ(g_Settings.szOutName, "o.wav");
}

TEST_F(ParseCommandLineTest, OverLongExpansionFailsTheParse) {
  // 200 characters fit an entry on their own, so the failures below come from the expansion:
  // %1%1.wav grows to 404 characters. The output name, -exec and -pipeout are tried in turn.
  const std::string udef(200, 'u');
  EXPECT_EQ(Parse({"-udef1", udef, "in.wav", "%1%1.wav"}), ParseResult::kFailed);
  EXPECT_NE(err_.find("展開結果が長すぎます"), std::string::npos) << err_;
  EXPECT_EQ(Parse({"-udef1", udef, "-exec", "%1 %1", "in.wav", "out.wav"}), ParseResult::kFailed);
  EXPECT_EQ(Parse({"-udef1", udef, "-pipeout", "%1 %1", "in.wav", "out.wav"}), ParseResult::kFailed);
}

TEST_F(ParseCommandLineTest, LongArgumentsAndTheTableLimit) {
  // 255 characters fit an entry, 256 do not.
  EXPECT_EQ(Parse({"-udef1", std::string(255, 'a'), "in.wav", "out.wav"}), ParseResult::kOk);
  EXPECT_EQ(g_Settings.szUdef1.size(), 255u);
  EXPECT_EQ(Parse({"-udef1", std::string(256, 'a'), "in.wav", "out.wav"}), ParseResult::kFailed);
  EXPECT_NE(err_.find("引数が長すぎます"), std::string::npos) << err_;
  // The length limit covers the names as well as option values.
  EXPECT_EQ(Parse({"in.wav", std::string(300, 'o')}), ParseResult::kFailed);

  // 256 entries (the program name, 253 options, two names) fit; one more does not.
  std::vector<std::string> args(253, "-silent");
  args.push_back("in.wav");
  args.push_back("out.wav");
  EXPECT_EQ(Parse(args), ParseResult::kOk);
  args.insert(args.begin(), "-nsat");
  EXPECT_EQ(Parse(args), ParseResult::kFailed);
  EXPECT_EQ(err_, "sondrix: 引数が多すぎます(256 個まで)\n");
}

TEST_F(ParseCommandLineTest, PositionalListPastAFullTableReadsEmptyEntries) {
  // -eq 18 in entry 252 of a full table wants entries up to 271.
  std::vector<std::string> args(251, "-silent");
  for (const char* a : {"-eq", "18", "in.wav", "out.wav"}) args.push_back(a);
  ASSERT_EQ(args.size() + 1, 256u);
  EXPECT_EQ(Parse(args), ParseResult::kUsage);
  EXPECT_EQ(g_Settings.nEqBands, 18);
  // The last level would be entry 271. Past the end of the table an entry reads as empty and gives
  // 0.0 instead of touching memory outside it.
  EXPECT_EQ(g_Settings.dEqLevel[17], 0.0);

  std::vector<std::string> cut(251, "-silent");
  for (const char* a : {"-cutmb", "64", "in.wav", "out.wav"}) cut.push_back(a);
  // 64 cuts also run far past the end. The names are used up as values, so the result is kUsage.
  EXPECT_EQ(Parse(cut), ParseResult::kUsage);
}

TEST_F(ParseCommandLineTest, SettingsFileEntriesTakeThePlaceOfTheOption) {
  test::TempDir dir;
  dir.Write("set.txt", "# comment\n-lpf 8000 -firln 255\n-silent\n");
  dir.Write("names.txt", "in.wav out.wav\n");
  // The file's entries go in where -f stood: -vol before it and the names after it keep their
  // places. Lines starting with # are skipped, and a line may hold several options.
  ASSERT_EQ(Parse({"-vol", "2", "-f", dir.File("set.txt"), "in.wav", "out.wav"}), ParseResult::kOk);
  EXPECT_EQ(g_Settings.dVolume, 2.0);
  EXPECT_TRUE(g_Settings.bFir);
  EXPECT_EQ(g_Settings.nCutoff, 8000);
  EXPECT_EQ(g_Settings.nFirLength, 255);
  EXPECT_FALSE(g_Settings.bShowProgress);

  // The file may hold the names: sondrix -f names.txt is a whole command.
  ASSERT_EQ(Parse({"-f", dir.File("names.txt")}), ParseResult::kOk);
  EXPECT_EQ(g_Settings.szInName, "in.wav");
  EXPECT_EQ(g_Settings.szOutArg, "out.wav");
  // -silent from the previous parse is gone, which shows that settings do not carry over.
  EXPECT_TRUE(g_Settings.bShowProgress);
}

TEST_F(ParseCommandLineTest, SplicedEntriesThatDoNotFitAreRefusedNotDropped) {
  test::TempDir dir;
  dir.Write("tail.txt", "-nsat -text in.wav out.wav\n");
  // -f and its file name leave the table and the file's four entries come in. The limit applies to
  // the result: this command line has only 254 entries itself but fills all 256.
  std::vector<std::string> args(251, "-silent");
  args.push_back("-f");
  args.push_back(dir.File("tail.txt"));
  EXPECT_EQ(Parse(args), ParseResult::kOk);  // 1 + 251 + 4 = 256 entries
  EXPECT_TRUE(g_Settings.bText);
  // One more option makes 257 after the splice, although the command line as typed is still below
  // the limit.
  args.insert(args.begin(), "-del");
  EXPECT_EQ(Parse(args), ParseResult::kFailed);
  EXPECT_EQ(err_, "sondrix: 引数が多すぎます(256 個まで)\n");

  // A text of more entries than the table holds, given as the whole command:
  // the names at its end must not be lost (the run would take two options as
  // its names).
  std::string many;
  for (int i = 0; i < 300; ++i) many += "-nsat ";
  dir.Write("many.txt", many + "in.wav out.wav\n");
  EXPECT_EQ(Parse({"-f", dir.File("many.txt")}), ParseResult::kFailed);
  EXPECT_EQ(err_, "sondrix: 引数が多すぎます(256 個まで)\n");

  // The 255-character limit on an entry holds for text from a file too, and the parse fails rather
  // than shortening it.
  dir.Write("long.txt", "-udef1 " + std::string(300, 'x') + " in.wav out.wav\n");
  EXPECT_EQ(Parse({"-f", dir.File("long.txt")}), ParseResult::kFailed);
  EXPECT_NE(err_.find("引数が長すぎます"), std::string::npos) << err_;
}

TEST_F(ParseCommandLineTest, SettingsFileFailures) {
  EXPECT_EQ(Parse({"-f", "/nonexistent/none.txt", "in.wav", "out.wav"}), ParseResult::kFailed);
  EXPECT_EQ(err_, "設定ファイルを開けません\n/nonexistent/none.txt: No such file or directory\n");
  // -f with no file name after it.
  EXPECT_EQ(Parse({"in.wav", "out.wav", "-f"}), ParseResult::kFailed);
  EXPECT_EQ(err_, "sondrix: -f の後に設定ファイル名がありません\n");
}

TEST_F(ParseCommandLineTest, MappedArgumentsReplaceTheOptionAndDropTheHandle) {
  // Covers a comment that ends at the line break, a CR LF ending and a last line without one. The
  // comment must not swallow -silent on the next line.
  int fd = MemFd("-lpf 1000 # low pass\r\n-silent in.wav out.wav");
  ASSERT_EQ(Parse({"-vol", "3", "-fmap", std::to_string(fd)}), ParseResult::kOk);
  EXPECT_EQ(g_Settings.dVolume, 3.0);
  EXPECT_EQ(g_Settings.nCutoff, 1000);
  EXPECT_FALSE(g_Settings.bShowProgress);
  EXPECT_EQ(g_Settings.szInName, "in.wav");
  EXPECT_EQ(g_Settings.szOutArg, "out.wav");
  // The parser takes over the descriptor and closes it, so the caller must not use or close that
  // number afterwards.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed after reading";

  // A descriptor that is not open fails the parse without a message.
  EXPECT_EQ(Parse({"-fmap", std::to_string(fd), "x"}), ParseResult::kFailed);
  EXPECT_EQ(Parse({"-fmap", "in.wav", std::to_string(fd)}), ParseResult::kFailed);
  EXPECT_EQ(err_, "");
}

}  // namespace
}  // namespace sondrix
