/*
 * Runs the program without arguments and checks that it ends by itself, reporting failure.
 */
#include <gtest/gtest.h>

#include "support/cli_runner.h"

namespace sondrix::test {
namespace {

TEST(Cli, RunsAndFailsWithoutArguments) {
  TempDir dir;
  RunResult r = RunSondrix(dir, {}, {.stdin_data = "\n\n\n"});
  EXPECT_FALSE(r.timed_out);
  // Exactly 1, so any other nonzero status fails too.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(r.out.empty()) << "stdout carries only audio";
}

}  // namespace
}  // namespace sondrix::test
