/*
 * Runs one job at a time on a worker thread, handed over through state_ under mutex_. Post offers
 * the job, and whichever of Loop and Finish gets the lock first claims it. The job itself runs
 * with the mutex released.
 */
#include "engine/background_worker.h"

#include <cassert>

namespace sondrix {

BackgroundWorker::~BackgroundWorker() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool BackgroundWorker::Start() {
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (...) {
    return false;
  }
  return true;
}

void BackgroundWorker::Post(const std::function<void()>* job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // One job at a time: a second offer would take the first one's place
    // while the worker may be running it.
    assert(state_ == State::kIdle && "a job posted to a busy worker");
    job_ = job;
    state_ = State::kOffered;
  }
  wake_.notify_one();
}

void BackgroundWorker::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (state_ == State::kOffered) {
    // Idle before the unlock: a worker that wakes late finds nothing offered and sleeps on instead
    // of running the job twice.
    state_ = State::kIdle;
    lock.unlock();
    (*job_)();
    return;
  }
  done_.wait(lock, [this] { return state_ == State::kIdle; });
}

void BackgroundWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || state_ == State::kOffered; });
    // Quitting is tested first, so a job still offered is dropped unrun.
    if (quit_) return;
    state_ = State::kRunning;
    const std::function<void()>* job = job_;
    lock.unlock();
    (*job)();
    lock.lock();
    state_ = State::kIdle;
    done_.notify_one();
  }
}

}  // namespace sondrix
