// A child process that stands in for a recorder in the recorder-stop tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sondrix::test {

// Starts argv (looked up on PATH) with no signal blocked and SIGINT at its
// default, as a recorder would run: an engine run earlier in this process may
// have blocked SIGINT for its watcher thread. Returns once the program runs
// (its exec has happened), with its pid, or -1 when it cannot be started. The
// caller waits for it.
pid_t StartStandInRecorder(const std::vector<std::string>& argv);

// The same for a stand-in that says when it is ready (a script, once its
// traps are set) by writing a line to its standard output: returns once that
// line has come, or -1 when the program ended before it. *out is the read end
// of that output, for the lines it writes later (the caller closes it).
pid_t StartAnnouncingStandIn(const std::vector<std::string>& argv, int* out);

// The next line the stand-in writes on out, without its line feed; empty when
// its output ends first or nothing comes within 30 s.
std::string NextStandInLine(int out);

}  // namespace sondrix::test
