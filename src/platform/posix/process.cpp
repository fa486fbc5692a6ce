#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace sondrix {
namespace {

// Exit codes of the children reaped so far, so a status can be asked again.
std::mutex g_status_mutex;
std::map<int, int> g_exit_codes;

std::atomic<int64_t> g_child_wait_ms{0};

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A descriptor that becomes readable when the child ends (close-on-exec by
// design), or -1 where the kernel has none.
int OpenPidFd(int pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// The child's exit code once it ends within bound_ms, else kStillActive.
int WaitForExitEvent(int pid, int bound_ms) {
  int code = ChildExitCode(pid);
  if (code != kStillActive) return code;
  const int fd = OpenPidFd(pid);
  const int64_t deadline = MonotonicMs() + bound_ms;
  for (;;) {
    // Asked again after opening: the child may have been reaped meanwhile.
    code = ChildExitCode(pid);
    const int64_t left = deadline - MonotonicMs();
    if (code != kStillActive || left <= 0) break;
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    } else {
      // Kernels without pidfd: short steps keep the delay after the exit small.
      timespec step{0, 2000000L};
      ::nanosleep(&step, nullptr);
    }
  }
  if (fd >= 0) ::close(fd);
  return code;
}

int CodeFromStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A new child may reuse the id of one reaped earlier.
void ForgetStatus(int pid) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  g_exit_codes.erase(pid);
}

std::vector<char*> ArgPointers(const std::vector<std::string>& argv) {
  std::vector<char*> p;
  p.reserve(argv.size() + 1);
  for (const auto& a : argv) p.push_back(const_cast<char*>(a.c_str()));
  p.push_back(nullptr);
  return p;
}

// Children start with an empty signal mask and the default actions of the
// signals we block or ignore ourselves (ignored actions would survive the
// exec); an interrupt our caller ignored stays ignored for them too.
class SpawnAttributes {
 public:
  // own_group: a process group of its own, so the terminal's Ctrl-C reaches
  // us alone and we decide how the child ends.
  explicit SpawnAttributes(bool new_session, bool own_group = false) {
    posix_spawnattr_init(&attr_);
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction now;
      if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
      sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigmask(&attr_, &empty);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_session) flags |= POSIX_SPAWN_SETSID;
    if (own_group && !new_session) {
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&attr_, 0);
    }
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&fa_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

// Waits for a detached child on a thread of its own so it never stays a
// zombie. The thread starts with every signal blocked: interrupts belong to
// the watcher thread alone.
void ReapInBackground(int pid) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the child is reaped by init once we have ended.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Moves a descriptor above the standard streams, so that a dup2 onto 0 can
// never be a no-op that keeps the close-on-exec flag.
bool MoveAboveStdio(int& fd) {
  if (fd > 2) return true;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  ::close(fd);
  fd = moved;
  return true;
}

void SetPipeSize(int fd, uint32_t size) {
  if (size == 0) return;
  int current = ::fcntl(fd, F_GETPIPE_SZ);
  // Unprivileged processes are capped (fs.pipe-max-size): take what is allowed.
  for (uint64_t want = size; want > 0; want /= 2) {
    if (current > 0 && want <= static_cast<uint64_t>(current) && want < size) return;
    if (want > 0x7fffffff) continue;
    if (::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(want)) >= 0) return;
  }
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv, DetachedStdio stdio, int* pid) {
  if (argv.empty() || argv[0].empty()) return false;
  bool own_session = stdio == DetachedStdio::kOwnSession;
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (own_session) {
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
  } else {
    // Never our stdout: it may be carrying audio.
    posix_spawn_file_actions_adddup2(actions.get(), 2, 1);
  }
  SpawnAttributes attr(own_session);
  std::vector<char*> args = ArgPointers(argv);
  pid_t child = 0;
  int rc = ::posix_spawnp(&child, args[0], actions.get(), attr.get(), args.data(), environ);
  if (rc != 0) {
    errno = rc;  // the reason, for LastSystemErrorText
    return false;
  }
  ForgetStatus(child);
  ReapInBackground(child);
  if (pid) *pid = child;
  return true;
}

PipeSpawnResult SpawnWithStdinPipe(const std::vector<std::string>& argv, uint32_t pipe_size,
                                   int& pid, FileHandle& write_end) {
  pid = 0;
  write_end = kNoFile;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return PipeSpawnResult::kPipeFailed;
  if (!MoveAboveStdio(fds[0]) || !MoveAboveStdio(fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return PipeSpawnResult::kDupFailed;
  }
  SetPipeSize(fds[1], pipe_size);
  if (argv.empty() || argv[0].empty()) {
    ::close(fds[0]);
    ::close(fds[1]);
    return PipeSpawnResult::kSpawnFailed;
  }
  // The child gets the read end as its stdin; both originals are
  // close-on-exec, so the child holds no write end of its own pipe.
  FileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), fds[0], 0);
  SpawnAttributes attr(false, true);
  std::vector<char*> args = ArgPointers(argv);
  pid_t child = 0;
  int rc = ::posix_spawnp(&child, args[0], actions.get(), attr.get(), args.data(), environ);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    errno = rc;  // the reason, for LastSystemErrorText
    return PipeSpawnResult::kSpawnFailed;
  }
  ForgetStatus(child);
  pid = child;
  write_end = fds[1];
  return PipeSpawnResult::kOk;
}

int PipeCapacity(FileHandle pipe) { return ::fcntl(pipe, F_GETPIPE_SZ); }

int ChildExitCode(int pid) {
  if (pid <= 0) return -1;
  std::lock_guard<std::mutex> lock(g_status_mutex);
  auto it = g_exit_codes.find(pid);
  if (it != g_exit_codes.end()) return it->second;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return kStillActive;
  int code = r > 0 ? CodeFromStatus(status) : -1;
  g_exit_codes[pid] = code;
  return code;
}

void KillChild(int pid) {
  if (pid <= 0) return;
  std::lock_guard<std::mutex> lock(g_status_mutex);
  if (g_exit_codes.count(pid)) return;  // already ended by itself
  ::kill(pid, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  int code = -1;
  if (r > 0) {
    code = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? kKilledExitCode
                                                               : CodeFromStatus(status);
  }
  g_exit_codes[pid] = code;
}

int AwaitChildExit(int pid, int first_ms, int more_ms) {
  if (pid <= 0) return -1;
  const int64_t start = MonotonicMs();
  const int code = WaitForExitEvent(pid, first_ms + more_ms);
  g_child_wait_ms += MonotonicMs() - start;
  return code;
}

int64_t ChildWaitClockMs() { return g_child_wait_ms.load(); }

int OwnProcessId() { return static_cast<int>(::getpid()); }

}  // namespace sondrix
