/*
 * Passes records from the scan's thread to a network thread through one deque, with an eventfd as
 * the wake-up. append() queues and signals, while the derived deliver() loop draws on take(),
 * put_back() and the counters. One mutex guards the queue, counts, flags and texts they share.
 * finish() sets the stop flag, signals the same descriptor, waits for the loop to return and
 * reports what is left.
 */
#include "net/queued_sink.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace korvel {
namespace {

/// The end waits this much longer than the drain for the thread to return.
constexpr std::chrono::milliseconds kJoinSlack{2000};

}  // namespace

QueuedSink::QueuedSink(std::string shown, std::string delivered, std::size_t capacity)
    : shown_(std::move(shown)), delivered_(std::move(delivered)), capacity_(capacity) {}

QueuedSink::~QueuedSink() {
  // finish() ran in the output's destructor; this only covers a thread never started.
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool QueuedSink::start_thread(std::string& reason) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    reason = std::strerror(errno);
    return false;
  }
  thread_ = std::thread([this] {
    deliver();
    const std::lock_guard lock(mutex_);
    done_ = true;
    finished_.notify_all();
  });
  return true;
}

bool QueuedSink::finish() {
  if (!thread_.joinable()) return true;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  drain_until_ = std::chrono::steady_clock::now() + kDrainTimeout;
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
  // The wait lasts up to 5000 + 2000 ms and releases the mutex meanwhile, so the thread can still
  // take records. The predicate passes over the wake-ups from add_in_flight().
  const bool ended = finished_.wait_for(lock, kDrainTimeout + kJoinSlack, [this] { return done_; });
  const long unsent = static_cast<long>(queue_.size()) + in_flight_ + dropped_;
  const std::string problem = problem_.empty() ? refused_ : problem_;
  lock.unlock();
  if (ended) {
    thread_.join();
  } else {
    // Stuck in a name lookup: the process ends anyway, the thread is left to it.
    thread_.detach();
    wake_fd_ = -1;  // the thread may still read it
  }
  if (unsent > 0) {
    std::fprintf(stderr, "korvel: %s: %ld record%s not %s%s%s\n", shown_.c_str(), unsent,
                 unsent == 1 ? "" : "s", delivered_.c_str(), problem.empty() ? "" : ": ",
                 problem.c_str());
  }
  return ended;
}

void QueuedSink::wake_thread() {
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

int QueuedSink::append(std::string_view record) {
  if (record.ends_with('\n')) record.remove_suffix(1);
  const std::lock_guard lock(mutex_);
  // A full queue still returns 0: RecordWriter adds dropped() to its own lost count in the end
  // record, so an error code here would count the record twice.
  if (queue_.size() >= capacity_) {
    ++dropped_;
    return 0;
  }
  queue_.emplace_back(record);
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);  // the network thread sends it now
  return 0;
}

std::string QueuedSink::take_notice() {
  const std::lock_guard lock(mutex_);
  return std::exchange(notice_, "");
}

long QueuedSink::dropped() {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

void QueuedSink::clear_wake() {
  // One read resets the eventfd's count to 0, so three appends may cost one wake-up; with nothing
  // pending it returns at once, as the descriptor is non-blocking.
  uint64_t count = 0;
  (void)!::read(wake_fd_, &count, sizeof count);
}

bool QueuedSink::stopping() {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

std::optional<std::chrono::steady_clock::time_point> QueuedSink::drain_until() {
  const std::lock_guard lock(mutex_);
  if (!stopping_) return std::nullopt;
  return drain_until_;
}

std::vector<std::string> QueuedSink::take(std::size_t n) {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  while (out.size() < n && !queue_.empty()) {
    out.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
  return out;
}

void QueuedSink::put_back(std::vector<std::string> records) {
  const std::lock_guard lock(mutex_);
  // Pushed last to first, so a, b, c stand in that order again. Capacity is not checked, so the
  // queue may exceed it, and append() then drops until there is room.
  for (auto it = records.rbegin(); it != records.rend(); ++it) queue_.push_front(std::move(*it));
}

bool QueuedSink::queue_empty() {
  const std::lock_guard lock(mutex_);
  return queue_.empty();
}

void QueuedSink::discard(long n, std::string why) {
  const std::lock_guard lock(mutex_);
  dropped_ += n;
  refused_ = std::move(why);
}

void QueuedSink::add_in_flight(long delta) {
  const std::lock_guard lock(mutex_);
  in_flight_ = std::max(0L, in_flight_ + delta);
  finished_.notify_all();
}

long QueuedSink::in_flight() {
  const std::lock_guard lock(mutex_);
  return in_flight_;
}

void QueuedSink::lost(std::string notice, std::string problem) {
  const std::lock_guard lock(mutex_);
  // Repeated failures give one notice until back(), while the problem text below follows the
  // latest failure.
  if (!notice_given_) {
    notice_ = std::move(notice);
    notice_given_ = true;
  }
  problem_ = std::move(problem);
}

void QueuedSink::back() {
  const std::lock_guard lock(mutex_);
  // A notice not yet taken stays, so even a short loss is shown.
  notice_given_ = false;
  problem_.clear();
}

}  // namespace korvel
