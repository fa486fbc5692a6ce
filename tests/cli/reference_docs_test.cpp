// The option reference of the README and of the manual page against the
// parser's own option table, the Quick start against CI, and the
// installation of the page and the completion.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

#include "settings/option_table.h"
#include "support/cli_runner.h"

namespace sondrix::test {
namespace {

// Documented option -> the argument words its entry shows.
using Entries = std::multimap<std::string, std::vector<std::string>>;

// README reference rows: | `-name arg ...` | range | text |
Entries ReadmeEntries() {
  const std::string readme = ReadWholeFile(std::string(SONDRIX_SOURCE_DIR) + "/README.md");
  const size_t from = readme.find("## Option reference");
  // Searching from one past the heading finds the next second-level heading; a "### " subheading
  // does not match, since the pattern needs a space after two hashes. If this is the last section,
  // to is npos and substr runs to the end of the file.
  const size_t to = readme.find("\n## ", from + 1);
  std::istringstream in(readme.substr(from, to - from));
  const std::string lead = "| `-";
  Entries entries;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, lead.size(), lead) != 0) continue;
    const size_t end = line.find('`', lead.size());
    if (end == std::string::npos) continue;
    // Starting one character before the end of lead keeps the dash in the name. For "| `-cut a b`
    // |" lead is 4 long and end is 11, so 8 characters from index 3 give "-cut a b".
    std::vector<std::string> w = Words(line.substr(lead.size() - 1, end - lead.size() + 1));
    // A multimap keeps a second row for the same option, so the count check in
    // ExpectMatchesOptionTable can see it.
    entries.emplace(w[0], std::vector<std::string>(w.begin() + 1, w.end()));
  }
  return entries;
}

// Manual page OPTIONS entries: a .TP paragraph tagged .B \-name or
// .BI \-name " arg ..."
Entries ManPageEntries() {
  const std::string page = ReadWholeFile(std::string(SONDRIX_SOURCE_DIR) + "/docs/sondrix.1");
  const size_t from = page.find("\n.SH OPTIONS");
  // Here from sits on the newline before the heading, so a search without the + 1 would find the
  // OPTIONS heading itself and give an empty section.
  const size_t to = page.find("\n.SH ", from + 1);
  std::istringstream in(page.substr(from, to - from));
  Entries entries;
  std::string previous;
  // previous is updated in the loop header so that the continue paths update it too; only the line
  // right after .TP counts as a tag.
  for (std::string line; std::getline(in, line); previous = line) {
    if (previous != ".TP") continue;
    std::string rest;
    if (line.compare(0, 5, ".B \\-") == 0) {
      // Index 4 skips ".B \" and leaves rest starting at the dash; the longer .BI macro needs 5.
      rest = line.substr(4);
    } else if (line.compare(0, 6, ".BI \\-") == 0) {
      rest = line.substr(5);
    } else {
      continue;
    }
    // Roff writes a minus as "\-"; the arguments are one quoted italic group.
    std::string plain;
    // Drops the backslash of each later "\-" and all quotes: -cut " a b" becomes the words -cut, a
    // and b.
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == '-') continue;
      if (rest[i] != '"') plain += rest[i];
    }
    std::vector<std::string> w = Words(plain);
    entries.emplace(w[0], std::vector<std::string>(w.begin() + 1, w.end()));
  }
  return entries;
}

// Compares in both directions: each table row must have one entry with the right argument count,
// and each entry must be known to the parser.
void ExpectMatchesOptionTable(const Entries& documented, const std::string& where) {
  for (int i = 0; i < OptionTableSize(); ++i) {
    const OptionSpec& o = OptionTable()[i];
    // Has to be an ASSERT: it leaves the function before the next line dereferences find() for an
    // option that has no entry.
    ASSERT_EQ(documented.count(o.name), 1u) << o.name << " in " << where;
    const std::vector<std::string>& args = documented.find(o.name)->second;
    // An option taking a list has no fixed argument count, so only a lower bound can be checked.
    if (o.args != kListArgs) {
      EXPECT_EQ(static_cast<int>(args.size()), o.args) << o.name << " in " << where;
    } else {
      EXPECT_GE(args.size(), 2u) << o.name << " in " << where << ": a list shows its count and values";
    }
  }
  for (const auto& [name, args] : documented) {
    EXPECT_NE(FindOption(name), nullptr) << where << " documents " << name << ", which the parser does not know";
  }
  // Totals catch what the loops cannot: a name listed twice in the table passes both, but leaves
  // fewer entries than rows.
  EXPECT_EQ(documented.size(), static_cast<size_t>(OptionTableSize())) << where;
}

TEST(ReferenceDocs, ReadmeDocumentsEveryOptionWithItsArguments) {
  ExpectMatchesOptionTable(ReadmeEntries(), "README.md");
}

TEST(ReferenceDocs, ManualPageDocumentsEveryOptionWithItsArguments) {
  ExpectMatchesOptionTable(ManPageEntries(), "docs/sondrix.1");
}

TEST(ReferenceDocs, ManualPageFormatsWithoutWarnings) {
  if (!HaveProgram("groff")) GTEST_SKIP() << "needs groff";
  TempDir dir;
  // -ww turns on all warnings and -z suppresses the formatted output. Warnings need not change the
  // exit status, so stderr must be empty as well.
  RunResult r = RunProgram(dir, {"groff", "-man", "-ww", "-z", std::string(SONDRIX_SOURCE_DIR) + "/docs/sondrix.1"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS",
                              "EXAMPLES"}) {
    EXPECT_NE(ReadWholeFile(std::string(SONDRIX_SOURCE_DIR) + "/docs/sondrix.1").find(std::string("\n.SH ") + section),
              std::string::npos)
        << section;
  }
}

// Words of the "for pkg in ...; do" lists of .ci/run.
std::set<std::string> CiPackages() {
  const std::string script = ReadWholeFile(std::string(SONDRIX_SOURCE_DIR) + "/.ci/run");
  std::set<std::string> packages;
  const std::string lead = "for pkg in ";
  for (size_t at = script.find(lead); at != std::string::npos; at = script.find(lead, at)) {
    // Moving past the lead makes the next search find the following list instead of this one
    // again.
    at += lead.size();
    const size_t end = script.find("; do", at);
    if (end == std::string::npos) break;
    for (const std::string& w : Words(script.substr(at, end - at))) {
      // A list continued over several lines leaves its lone backslash as a word, which is no
      // package.
      if (w != "\\") packages.insert(w);
    }
  }
  return packages;
}

// The Quick start's apt line installs only what CI installs too, and its
// text names every further package CI installs.
TEST(ReferenceDocs, QuickStartNamesWhatCiInstalls) {
  const std::string readme = ReadWholeFile(std::string(SONDRIX_SOURCE_DIR) + "/README.md");
  const size_t from = readme.find("## Quick start");
  ASSERT_NE(from, std::string::npos);
  const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
  const std::string lead = "apt-get install -y ";
  const size_t at = section.find(lead);
  ASSERT_NE(at, std::string::npos);
  // The package list ends at the " && " that chains the next command.
  const std::string line = section.substr(at + lead.size(), section.find(" && ", at) - at - lead.size());
  const std::set<std::string> ci = CiPackages();
  // With an empty set the second loop below would check nothing and pass.
  ASSERT_FALSE(ci.empty());
  std::set<std::string> quick;
  for (const std::string& w : Words(line)) {
    EXPECT_EQ(ci.count(w), 1u) << w << " is in the Quick start but not in .ci/run";
    quick.insert(w);
  }
  for (const std::string& p : ci) {
    if (quick.count(p) == 0) {
      // The backticks require the whole name, so a longer package name that contains p does not
      // count.
      EXPECT_NE(section.find("`" + p + "`"), std::string::npos) << ".ci/run installs " << p << ", the Quick start does not say why";
    }
  }
}

TEST(ReferenceDocs, InstallPutsTheProgramThePageAndTheCompletionUnderDestdir) {
  if (!HaveProgram("cmake")) GTEST_SKIP() << "needs cmake";
  TempDir dir;
  // DESTDIR is put in front of the /usr prefix, so files land under stage/usr in the temporary
  // directory and not in the system. The install step does not build, so the build tree must be
  // complete beforehand.
  RunResult r = RunProgram(dir, {"cmake", "--install", SONDRIX_BINARY_DIR, "--prefix", "/usr"},
                           {.env = {"DESTDIR=" + dir.File("stage")}});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(::access(dir.File("stage/usr/bin/sondrix").c_str(), X_OK), 0);
  EXPECT_EQ(dir.Read("stage/usr/share/man/man1/sondrix.1"),
            ReadWholeFile(std::string(SONDRIX_SOURCE_DIR) + "/docs/sondrix.1"));
  // The completion is read from the build tree, while the page above is compared with its source.
  const std::string completion = ReadWholeFile(std::string(SONDRIX_BINARY_DIR) + "/completion/sondrix");
  EXPECT_NE(completion.find("complete -F _sondrix sondrix"), std::string::npos);
  EXPECT_EQ(dir.Read("stage/usr/share/bash-completion/completions/sondrix"), completion);
  // The installed program runs.
  RunResult info = RunProgram(dir, {dir.File("stage/usr/bin/sondrix")});
  // Run without arguments, the program prints its usage to stderr and exits with 1, so that status
  // is the expected one here.
  EXPECT_EQ(info.exit_status, 1);
  EXPECT_NE(info.err.find("sondrix [option] input.wav out.wav"), std::string::npos);
}

}  // namespace
}  // namespace sondrix::test
