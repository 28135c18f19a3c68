// A thread its owner can always end: joined when it ends within a time limit,
// else left to the process's exit. A sound server that hangs in a call must
// not keep the program from ending.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace korvel {

class BoundedThread {
 public:
  BoundedThread() = default;
  BoundedThread(const BoundedThread&) = delete;
  BoundedThread& operator=(const BoundedThread&) = delete;
  ~BoundedThread() { end_within(std::chrono::seconds(1)); }

  /// Runs `body` on the thread.
  template <class F>
  void start(F body) {
    thread_ = std::thread([this, body = std::move(body)]() mutable {
      body();
      std::lock_guard lock(mutex_);
      done_ = true;
      ended_.notify_all();
    });
  }

  /// Waits up to `limit` for the body to return (the owner has asked it to);
  /// a thread still in its body then is detached.
  void end_within(std::chrono::milliseconds limit) {
    if (!thread_.joinable()) return;
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, limit, [this] { return done_; })) {
      lock.unlock();
      thread_.join();
    } else {
      thread_.detach();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace korvel
