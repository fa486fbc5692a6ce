// A child process that stands in for a recorder in the recorder-stop tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sondrix::test {

// Starts argv (looked up on PATH) with no signal blocked and SIGINT at its
// default, as a recorder would run: an engine run earlier in this process may
// have blocked SIGINT for its watcher thread. Gives it 0.1 s to start; returns
// its pid, or -1 when it cannot be forked. The caller waits for it.
pid_t StartStandInRecorder(const std::vector<std::string>& argv);

}  // namespace sondrix::test
