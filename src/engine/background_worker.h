// One worker thread for the whole run, started at its first use: the block
// loop hands it work several hundred times a second, more often than a
// thread could be started each time. It sleeps between jobs (no spinning:
// the machine may be busy with others). Started after the interrupt watcher,
// it inherits the blocked interrupt signals, so interrupts stay the
// watcher's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace sondrix {

// Handing a block to another thread and taking it back costs about what
// reading or writing 64 KB does: blocks below 128 KB are read and written
// by the block loop itself.
inline bool WorthHandingOver(int64_t block_bytes) { return block_bytes >= 128 * 1024; }

class BackgroundWorker {
 public:
  BackgroundWorker() = default;
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // False when no thread can be had: the caller then does the work itself.
  bool Start();

  // Offers *job to the worker; it must live until Finish returns. Only when
  // the job before is finished (asserted).
  void Post(const std::function<void()>* job);

  // Returns once the offered job is done. A worker that has not taken it yet
  // (on a busy machine it may wait for a processor) loses it to the caller,
  // who then runs it itself rather than wait.
  void Finish();

 private:
  enum class State { kIdle, kOffered, kRunning };

  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* job_ = nullptr;
  State state_ = State::kIdle;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace sondrix
