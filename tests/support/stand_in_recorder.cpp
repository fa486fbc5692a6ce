#include "support/stand_in_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace sondrix::test {
namespace {

// With announce, the child's standard output is the pipe; without, the pipe
// is close-on-exec and its end tells that the exec has happened.
pid_t Start(const std::vector<std::string>& argv, bool announce, int* out) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (announce) dup2(ready[1], 1);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    return -1;
  }
  if (!announce) {
    char byte;
    while (read(ready[0], &byte, 1) > 0) {}
    close(ready[0]);
    return pid;
  }
  *out = ready[0];
  if (NextStandInLine(ready[0]).empty()) {
    kill(pid, SIGKILL);
    close(ready[0]);
    *out = -1;
    return -1;
  }
  return pid;
}

}  // namespace

pid_t StartStandInRecorder(const std::vector<std::string>& argv) {
  return Start(argv, false, nullptr);
}

pid_t StartAnnouncingStandIn(const std::vector<std::string>& argv, int* out) {
  *out = -1;
  return Start(argv, true, out);
}

std::string NextStandInLine(int out) {
  std::string line;
  char c;
  // One byte at a time: what follows the line stays in the pipe.
  for (;;) {
    pollfd p = {out, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0 || read(out, &c, 1) != 1) return "";
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace sondrix::test
