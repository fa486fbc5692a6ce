// The bash completion made from the option table: options by prefix, file
// names and the special names for the input and output words, nothing for
// an option's numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "settings/option_table.h"
#include "support/cli_runner.h"

namespace sondrix::test {
namespace {

const std::string kScript = std::string(SONDRIX_BINARY_DIR) + "/completion/sondrix";

// What the completion offers (sorted) for the command line words, the last
// being the word under the cursor.
std::vector<std::string> Complete(const TempDir& dir, const std::vector<std::string>& words) {
  std::vector<std::string> args = {"bash", "-c",
                                   ". \"$0\" || exit 1; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _sondrix; "
                                   "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                   kScript};
  args.insert(args.end(), words.begin(), words.end());
  RunResult r = RunProgram(dir, args);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> offered = Words(r.out);
  std::sort(offered.begin(), offered.end());
  return offered;
}

std::set<std::string> TableOptions() {
  std::set<std::string> names;
  for (int i = 0; i < OptionTableSize(); ++i) names.insert(OptionTable()[i].name);
  return names;
}

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("bash")) GTEST_SKIP() << "needs bash";
    for (const char* name : {"take.wav", "talk.wav", "other.wav", "eq.txt"}) dir_.Write(name, "");
    ::mkdir(dir_.File("takes").c_str(), 0755);
  }
  TempDir dir_;
};

TEST_F(Completion, RegistersForSondrix) {
  RunResult r = RunProgram(dir_, {"bash", "-c", ". \"$0\" && complete -p sondrix", kScript});
  EXPECT_EQ(r.out, "complete -F _sondrix sondrix\n");
}

// Every option of the parser and no other; the help and version words only
// where they mean something, as the first word.
TEST_F(Completion, OffersExactlyTheParsersOptions) {
  std::set<std::string> later = TableOptions();
  std::vector<std::string> offered = Complete(dir_, {"sondrix", "-silent", "-"});
  EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), later);
  EXPECT_EQ(offered.size(), later.size());

  std::set<std::string> first = later;
  first.insert({"--help", "-h", "--version"});
  offered = Complete(dir_, {"sondrix", "-"});
  EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), first);
}

TEST_F(Completion, CompletesEachWordByWhatItIs) {
  using List = std::vector<std::string>;
  const struct {
    List words;
    List offered;
  } cases[] = {
      {{"sondrix", "-lp"}, {"-lpf"}},
      {{"sondrix", "-nosound_d"}, {"-nosound_detail", "-nosound_detail2"}},
      {{"sondrix", "--v"}, {"--version"}},
      // The input and the output name: files and the special names.
      {{"sondrix", "-lpf", "8000", "ta"}, {"take.wav", "takes", "talk.wav"}},
      {{"sondrix", "-silent", "n"}, {"nosignal"}},
      {{"sondrix", "-silent", "in.wav", "s"}, {"stdout"}},
      {{"sondrix", "in.wav", "w"}, {"waveout"}},
      {{"sondrix", "in.wav", "out.wav", ""}, {}},
      // An option's own words: numbers get nothing, file names are files.
      {{"sondrix", "-lpf", ""}, {}},
      {{"sondrix", "-bpf", "300", ""}, {}},
      {{"sondrix", "-mixfile", "1", "1", "o"}, {"other.wav"}},
      {{"sondrix", "-f", "e"}, {"eq.txt"}},
      {{"sondrix", "-levelplot", "o"}, {"other.wav"}},
      {{"sondrix", "-info", "o"}, {"other.wav"}},
      {{"sondrix", "-info", "other.wav", ""}, {}},
      // A counted list's values are skipped, then come the names.
      {{"sondrix", "-eq", "3", "1", "-2", "1.5", "o"}, {"other.wav"}},
      {{"sondrix", "-eq", "3", "1", "-2", "1.5", "in.wav", "st"}, {"stdout"}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    EXPECT_EQ(Complete(dir_, c.words), c.offered) << line;
  }
}

}  // namespace
}  // namespace sondrix::test
