// The /events streams of korvel-report --serve (Server-Sent Events): a line
// "event: update" with the model's version when it changes, and a comment
// after a quiet while so that proxies and phones keep the stream open.
//
// A stream with nothing to send is suspended in the HTTP library's event
// loop and costs no thread; one watcher thread waits for the model to change
// (or the keep-alive to fall due) and resumes every suspended stream, each of
// which then writes its line and suspends again. A stream whose peer has
// gone is noticed within a second (within 50 ms while new streams come), not
// at its next line.
#pragma once

#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "serve/serve_model.h"

namespace korvel {

class EventStreams {
 public:
  /// Changes closer together than `gap` go as one update; `keep_alive` after the last line.
  EventStreams(LiveModel& model, std::chrono::milliseconds gap, std::chrono::seconds keep_alive);
  ~EventStreams();  ///< the watcher stopped; close() first while the daemon runs
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;

  /// Queues the stream of a new /events request on `c`: MHD_YES, or MHD_NO
  /// when it could not be (the connection is then closed).
  MHD_Result open(MHD_Connection* c);

  /// Ends every stream (resumed, it ends at once) and waits up to `wait` for
  /// them to close, since the daemon must hold no suspended stream when it stops.
  void close(std::chrono::milliseconds wait);

  std::size_t open_streams();

 private:
  struct Stream {
    EventStreams* owner;
    MHD_Connection* connection;
    int fd;                        ///< its socket, looked at for the peer's end while suspended
    uint64_t sent = ~uint64_t{0};  ///< the version last sent: none yet
    uint64_t beats = 0;            ///< the keep-alives seen
    bool suspended = false;
    bool gone = false;      ///< the peer closed: ended at once when resumed
    std::string pending{};  ///< a line the library's buffer could not take at once
  };
  static ssize_t read(void* cls, uint64_t pos, char* buf, size_t max);
  static void release(void* cls);
  ssize_t next_line(Stream& s, char* buf, size_t max);
  void watch();
  void wake_all();
  void end_gone();  ///< each suspended stream whose peer closed is resumed to end

  LiveModel& model_;
  const std::chrono::milliseconds gap_;
  const std::chrono::seconds keep_alive_;
  std::mutex mutex_;
  std::condition_variable changed_;  ///< a stream closed, or stopping
  std::set<Stream*> streams_;
  uint64_t version_;                               ///< the version the streams are to send
  uint64_t beats_ = 0;                             ///< keep-alives due so far
  std::chrono::steady_clock::time_point swept_{};  ///< the last look for streams gone
  bool closing_ = false;
  std::thread watcher_;
};

}  // namespace korvel
