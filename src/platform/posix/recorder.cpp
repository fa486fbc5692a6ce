#include "platform/recorder.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace sondrix {
namespace {

// The bound recorder: a process descriptor (pidfd) when the kernel has them.
// It keeps naming the process it was opened for; once that process has
// ended, signals through it fail instead of reaching a newcomer with the id.
struct Bound {
  uint32_t id = 0;
  int fd = -1;
  bool gone = false;  // no such process when it was bound
};

std::mutex g_lock;
Bound g_bound;

bool Addressable(uint32_t recorder) {
  // 0 and values past INT_MAX would become process-group targets of kill();
  // SIGINT to init (1) asks many systems to reboot.
  if (recorder <= 1 || recorder > static_cast<uint32_t>(INT_MAX)) return false;
  return static_cast<pid_t>(recorder) != getpid();
}

void BindLocked(uint32_t recorder) {
  if (g_bound.id == recorder) return;
  if (g_bound.fd >= 0) close(g_bound.fd);
  g_bound = Bound{recorder, -1, false};
#ifdef SYS_pidfd_open
  // Process descriptors are always close-on-exec.
  g_bound.fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(recorder), 0));
  g_bound.gone = g_bound.fd < 0 && errno == ESRCH;
#endif
}

}  // namespace

void BindRecorder(uint32_t recorder) {
  if (!Addressable(recorder)) return;
  std::lock_guard<std::mutex> hold(g_lock);
  BindLocked(recorder);
}

bool SendRecorderStop(uint32_t recorder) {
  if (!Addressable(recorder)) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  BindLocked(recorder);
  if (g_bound.gone) return false;
#ifdef SYS_pidfd_send_signal
  if (g_bound.fd >= 0) return syscall(SYS_pidfd_send_signal, g_bound.fd, SIGINT, nullptr, 0) == 0;
#endif
  // A kernel without process descriptors: by id.
  return kill(static_cast<pid_t>(recorder), SIGINT) == 0;
}

void StartRecorderStop(uint32_t recorder) { SendRecorderStop(recorder); }

}  // namespace sondrix
