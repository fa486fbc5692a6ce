#include "support/stand_in_recorder.h"

#include <signal.h>
#include <unistd.h>

namespace sondrix::test {

pid_t StartStandInRecorder(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid > 0) usleep(100000);
  return pid;
}

}  // namespace sondrix::test
