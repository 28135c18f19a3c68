// The time a client of korvel-report --serve may take to send a request's
// head. The HTTP library's time-out counts from the last byte, so a client
// that sends one byte a second (slowloris) would hold its connection for
// ever; this counts from the connection's start (or the end of its last
// request) and cuts the connection when the head is not complete in time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace korvel {

class HeadDeadline {
 public:
  struct Entry;

  explicit HeadDeadline(std::chrono::milliseconds limit);
  ~HeadDeadline();
  HeadDeadline(const HeadDeadline&) = delete;
  HeadDeadline& operator=(const HeadDeadline&) = delete;

  /// A new connection on socket `fd`: its head is awaited from now.
  Entry* opened(int fd);
  /// The head of its request is all there.
  void head_done(Entry* e);
  /// Its request was answered: the next head (keep-alive) is awaited from now.
  void request_done(Entry* e);
  /// Before its socket is closed: never looked at again.
  void closed(Entry* e);

  /// The connections cut so far.
  long cut();

 private:
  void watch();

  const std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable stop_;
  std::set<Entry*> entries_;
  long cut_ = 0;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace korvel
