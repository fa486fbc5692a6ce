// Signals the caller ignored (nohup, trap '' in a script) stay ignored: the
// run goes on to its end and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

TEST(SignalDisposition, SignalsIgnoredByTheCallerStayIgnored) {
  SONDRIX_SKIP_UNDER_WRAPPER("POSIX signal dispositions");
  TempDir dir;
  const std::string input = BuildWav({}, Pcm16(Sine16(441, 9000, 44100, 44100, 2)));
  dir.Write("in.wav", input);
  ASSERT_EQ(RunWith(dir, "-silent -vol 0.5", "in.wav", "ref.wav").exit_status, 0);
  struct Case {
    const char* how;  // what the caller does before starting sondrix
    const char* sig;
  };
  for (const Case& c : {Case{"trap '' INT;", "INT"}, Case{"trap '' TERM;", "TERM"},
                        Case{"trap '' QUIT;", "QUIT"}, Case{"", "HUP"}}) {
    SCOPED_TRACE(c.sig);
    const std::string how = *c.how ? std::string(c.how) + " exec" : "exec nohup";
    // The signal comes while the run waits for the rest of its input.
    const std::string script =
        "(head -c 100000 in.wav; sleep 0.4; tail -c +100001 in.wav) | (" + how +
        " \"$0\" -silent -vol 0.5 stdin out.wav) & p=$!; sleep 0.2; kill -" + c.sig +
        " $p; wait $p; echo \"status $?\" > st";
    RunResult r = RunProgram(dir, {"sh", "-c", script, SondrixBinary()});
    EXPECT_EQ(dir.Read("st"), "status 0\n") << FromCp932(r.err);
    EXPECT_TRUE(ParseWav(dir.Read("out.wav")).data == ParseWav(dir.Read("ref.wav")).data);
  }
}

}  // namespace
}  // namespace sondrix::test
