#include "engine/channel_pair.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sondrix {
namespace {

// One worker for the whole run, started at its first use: the block loop
// hands it a channel several hundred times a second, more often than a
// thread could be started each time. It sleeps between blocks (no spinning:
// the machine may be busy with others). Started after the interrupt watcher,
// it inherits the blocked interrupt signals, so interrupts stay the
// watcher's.
class ChannelWorker {
 public:
  ~ChannelWorker() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  bool Start() {
    if (thread_.joinable()) return true;
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (...) {
      return false;
    }
    return true;
  }

  // Offers (*job)(channel) to the worker.
  void Post(const std::function<void(uint32_t)>* job, uint32_t channel) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = job;
      channel_ = channel;
      state_ = State::kOffered;
    }
    wake_.notify_one();
  }

  // Returns once the offered job is done. A worker that has not taken it yet
  // (on a busy machine it may wait for a processor) loses it to the caller,
  // who then runs it itself rather than wait.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::kOffered) {
      state_ = State::kIdle;
      lock.unlock();
      (*job_)(channel_);
      return;
    }
    done_.wait(lock, [this] { return state_ == State::kIdle; });
  }

 private:
  enum class State { kIdle, kOffered, kRunning };

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || state_ == State::kOffered; });
      if (quit_) return;
      state_ = State::kRunning;
      const std::function<void(uint32_t)>* job = job_;
      const uint32_t channel = channel_;
      lock.unlock();
      (*job)(channel);
      lock.lock();
      state_ = State::kIdle;
      done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(uint32_t)>* job_ = nullptr;
  uint32_t channel_ = 0;
  State state_ = State::kIdle;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

void ForEachChannel(uint32_t channels, const std::function<void(uint32_t)>& stage) {
  static ChannelWorker worker;
  if (channels < 2 || !worker.Start()) {
    for (uint32_t c = 0; c < channels; ++c) stage(c);
    return;
  }
  worker.Post(&stage, 1);
  stage(0);
  worker.Finish();
}

}  // namespace sondrix
