#include "platform/signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sondrix {
namespace {

std::atomic<InterruptHandler> g_handler{nullptr};
std::once_flag g_started;
// The blocked interrupts, read through a descriptor: the watcher waits for
// one without taking it, and takes it only under the lock below.
int g_signals = -1;

// Held while the watcher takes a signal, and for good by the thread that
// ends the run; never destroyed (the watcher may wait on it at the end).
std::mutex& TakingLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::atomic<bool> g_taken{false};  // a signal was taken: it ends the process

// Keeping the data in hand: while a run keeps it, an interrupt stops its
// input and the watcher waits for the run to hand over.
std::mutex g_keep_lock;
std::condition_variable g_handed;
bool g_keeping = false;
bool g_handed_over = false;
std::atomic<bool> g_stopped{false};
// Readable once the input is stopped: wakes a read that waits for bytes.
std::atomic<int> g_wake{-1};
constexpr auto kHandOverBound = std::chrono::seconds(1);

// The interrupts the caller has not ignored: one it ignored (nohup, trap ''
// in a script, a background job without job control) stays ignored.
sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction now;
    if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&set, s);
  }
  return set;
}

bool SignalWaiting(int timeout_ms) {
  pollfd p = {g_signals, POLLIN, 0};
  return poll(&p, 1, timeout_ms) > 0;
}

// The next signal, once one waits; 0 when another reader took it first.
int TakeSignal() {
  std::lock_guard<std::mutex> hold(TakingLock());
  signalfd_siginfo info;
  if (read(g_signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
  g_taken = true;
  return static_cast<int>(info.ssi_signo);
}

// A run that keeps its data in hand gets its input stopped and a second
// to put what it holds out; one that takes longer is ended as it is.
void StopInputAndWait() {
  std::unique_lock<std::mutex> hold(g_keep_lock);
  if (!g_keeping) return;
  g_stopped = true;
  const uint64_t one = 1;
  if (write(g_wake, &one, sizeof one) < 0) {
    // Cannot fail on an eventfd this small; a reader sees g_stopped anyway.
  }
  g_handed.wait_for(hold, kHandOverBound, [] { return g_handed_over; });
}

void WatchInterrupts() {
  for (;;) {
    if (!SignalWaiting(-1)) continue;
    const int sig = TakeSignal();
    if (sig == 0) continue;
    InterruptHandler handler = g_handler.load();
    StopInputAndWait();
    if (handler) handler(sig);
    // Let the platform's default action end the process.
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);  // not reached
  }
}

}  // namespace

void InstallInterruptWatcher(InterruptHandler handler) {
  g_handler.store(handler);
  std::call_once(g_started, [] {
    sigset_t set = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_signals = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    g_wake = eventfd(0, EFD_CLOEXEC);
    std::thread(WatchInterrupts).detach();
  });
}

namespace {
// Set when the run has reached its end without an interrupt (the lock stays
// taken): a second end would wait for that lock for ever.
std::atomic<bool> g_ended{false};
}  // namespace

void EndByArrivedInterrupt() {
  if (g_signals < 0) return;
  assert(!g_ended.load() && "the end of the run re-entered");
  TakingLock().lock();  // kept: a signal that comes later is not taken
  if (!g_taken && !SignalWaiting(0)) {
    g_ended = true;
    return;
  }
  TakingLock().unlock();
  {
    std::lock_guard<std::mutex> hold(g_keep_lock);
    g_handed_over = true;
  }
  g_handed.notify_all();
  // The watcher has it, or takes it now, and ends the process.
  for (;;) pause();
}

void EndHereOnInterrupt() {
  if (g_signals < 0 || (!g_taken.load() && !SignalWaiting(0))) return;
  EndByArrivedInterrupt();
}

void KeepDataInHandOnInterrupt() {
  std::lock_guard<std::mutex> hold(g_keep_lock);
  g_keeping = true;
}

void EndKeepingDataInHand() {
  {
    std::lock_guard<std::mutex> hold(g_keep_lock);
    g_keeping = false;
    if (!g_stopped) return;
  }
  EndByArrivedInterrupt();
}

bool InputStoppedByInterrupt() { return g_stopped; }

// Whether a read of fd can wait for bytes (a pipe, a terminal; no regular
// file), looked up once for the descriptor a run reads: its fd * 2 + the
// answer.
bool ReadCanWait(int fd) {
  static std::atomic<int64_t> known{-1};
  const int64_t k = known.load();
  if (k >= 0 && k / 2 == fd) return k % 2 != 0;
  struct stat st;
  const bool waits = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
  known.store(int64_t{fd} * 2 + (waits ? 1 : 0));
  return waits;
}

int64_t ReadSomeUnlessInterrupted(FileHandle file, void* data, size_t size) {
  const int wake = g_wake;
  if (wake < 0) return ReadSome(file, data, size);
  for (;;) {
    if (g_stopped) return 0;
    // A regular file is always readable: its read never waits long.
    if (!ReadCanWait(static_cast<int>(file))) return ReadSome(file, data, size);
    pollfd p[2] = {{static_cast<int>(file), POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) return ReadSome(file, data, size);
    if (g_stopped) return 0;
    if (p[0].revents != 0) return ReadSome(file, data, size);
  }
}

void IgnoreWriteSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace sondrix
