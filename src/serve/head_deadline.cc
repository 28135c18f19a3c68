#include "serve/head_deadline.h"

#include <sys/socket.h>

#include <algorithm>

namespace korvel {

struct HeadDeadline::Entry {
  int fd;
  std::chrono::steady_clock::time_point since;  ///< when its head began to be awaited
  bool waiting = true;                          ///< for a head
};

HeadDeadline::HeadDeadline(std::chrono::milliseconds limit) : limit_(limit) {
  watcher_ = std::thread([this] { watch(); });
}

HeadDeadline::~HeadDeadline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  watcher_.join();
  for (Entry* e : entries_) delete e;
}

HeadDeadline::Entry* HeadDeadline::opened(int fd) {
  auto* e = new Entry{fd, std::chrono::steady_clock::now()};
  std::lock_guard lock(mutex_);
  entries_.insert(e);
  return e;
}

void HeadDeadline::head_done(Entry* e) {
  if (e == nullptr) return;
  std::lock_guard lock(mutex_);
  e->waiting = false;
}

void HeadDeadline::request_done(Entry* e) {
  if (e == nullptr) return;
  std::lock_guard lock(mutex_);
  e->waiting = true;
  e->since = std::chrono::steady_clock::now();
}

void HeadDeadline::closed(Entry* e) {
  if (e == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    entries_.erase(e);
  }
  delete e;
}

long HeadDeadline::cut() {
  std::lock_guard lock(mutex_);
  return cut_;
}

void HeadDeadline::watch() {
  // Looked at a few times within the limit, so that a cut comes at most a quarter late.
  const auto every = std::max(std::chrono::milliseconds(50), limit_ / 4);
  std::unique_lock lock(mutex_);
  while (!stop_.wait_for(lock, every, [this] { return stopping_; })) {
    const auto now = std::chrono::steady_clock::now();
    for (Entry* e : entries_) {
      if (!e->waiting || now - e->since < limit_) continue;
      // The socket is still open: closed() is told before the library closes it.
      // Shut down, the library reads its end and closes it in its own loop.
      ::shutdown(e->fd, SHUT_RDWR);
      e->waiting = false;
      ++cut_;
    }
  }
}

}  // namespace korvel
