#include "platform/signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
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
bool g_taken = false;  // a signal was taken: it ends the process

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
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

void WatchInterrupts() {
  for (;;) {
    if (!SignalWaiting(-1)) continue;
    const int sig = TakeSignal();
    if (sig == 0) continue;
    InterruptHandler handler = g_handler.load();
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
    std::thread(WatchInterrupts).detach();
  });
}

void EndByArrivedInterrupt() {
  if (g_signals < 0) return;
  TakingLock().lock();  // kept: a signal that comes later is not taken
  if (!g_taken && !SignalWaiting(0)) return;
  TakingLock().unlock();
  // The watcher has it, or takes it now, and ends the process.
  for (;;) pause();
}

void IgnoreWriteSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace sondrix
