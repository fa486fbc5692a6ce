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

  // Runs (*job)(channel) on the worker; Wait() returns once it is done.
  void Post(const std::function<void(uint32_t)>* job, uint32_t channel) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = job;
      channel_ = channel;
    }
    wake_.notify_one();
  }

  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return job_ == nullptr; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || job_ != nullptr; });
      if (quit_) return;
      const std::function<void(uint32_t)>* job = job_;
      const uint32_t channel = channel_;
      lock.unlock();
      (*job)(channel);
      lock.lock();
      job_ = nullptr;
      done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(uint32_t)>* job_ = nullptr;
  uint32_t channel_ = 0;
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
  worker.Wait();
}

}  // namespace sondrix
