// Commands built from templates run without a shell: the text a %-code puts
// in stays one literal piece of its word.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix::test {
namespace {

// Post-run commands are not waited for: give the command a moment to run.
bool AppearsSoon(const TempDir& dir, const std::string& name) {
  for (int i = 0; i < 200 && !dir.Exists(name); ++i) usleep(20000);
  return dir.Exists(name);
}

TEST(CommandTemplate, SubstitutedTextNeverSplitsOrQuotes) {
  SONDRIX_SKIP_UNDER_WRAPPER("double quotes cannot be in a Windows file name, and the command is touch");
  TempDir dir;
  const std::string udef = "x y;touch injected";
  const std::string out = "it's \"q\".wav";
  RunResult r = RunSondrix(dir, {"-silent", "-nosignal", "0.1", "8000", "1", "8", "-udef1", udef,
                                 "-exec_nowin", "touch \"%f.done\" %1 %%", "nosignal", out});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(dir.Exists(out));
  EXPECT_TRUE(AppearsSoon(dir, "it's \"q\".done"));
  EXPECT_TRUE(AppearsSoon(dir, udef));
  EXPECT_TRUE(AppearsSoon(dir, "%"));
  EXPECT_FALSE(dir.Exists("injected"));
  // The report shows the expanded command as it is.
  EXPECT_NE(r.err.find(Cp932("touch \"it's \"q\".done\" x y;touch injected %")), std::string::npos)
      << FromCp932(r.err);
}

}  // namespace
}  // namespace sondrix::test
