#include "platform/recorder.h"

#include <signal.h>
#include <unistd.h>

#include <climits>

namespace sondrix {

bool SendRecorderStop(uint32_t recorder) {
  // 0 and values past INT_MAX would become process-group targets of kill();
  // SIGINT to init (1) asks many systems to reboot.
  if (recorder <= 1 || recorder > static_cast<uint32_t>(INT_MAX)) return false;
  const pid_t pid = static_cast<pid_t>(recorder);
  if (pid == getpid()) return false;
  return kill(pid, SIGINT) == 0;
}

}  // namespace sondrix
