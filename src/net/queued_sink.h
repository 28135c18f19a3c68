// A sink that delivers on a network thread of its own (a broker, a database):
// the scan's thread only puts a record in a bounded queue and wakes the
// thread, never waits for the network. A full queue counts what it could not
// take. A loss of the peer is shown once on row 24 until it is back, and what
// could not be delivered by the end is said on standard error.
//
// An output derives from it, writes `deliver()` (the thread's loop: take
// records, send them, put back what did not go, wait on wake_fd()), calls
// start_thread() once and, first thing in its destructor, finish(). The
// thread's waits have no time-out of their own while it has nothing to do:
// an idle output wakes no core.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/record_sink.h"

namespace korvel {

class QueuedSink : public RecordSink {
 public:
  /// `shown`: the peer as messages name it (never with a password);
  /// `delivered`: what standard error says of records that did not go
  /// ("published"); `capacity`: the most records waiting.
  QueuedSink(std::string shown, std::string delivered, std::size_t capacity);
  ~QueuedSink() override;
  QueuedSink(const QueuedSink&) = delete;
  QueuedSink& operator=(const QueuedSink&) = delete;

  int append(std::string_view record) final;
  std::string take_notice() final;
  long dropped() final;

  /// How long the end waits for the queue to drain.
  static constexpr std::chrono::milliseconds kDrainTimeout{5000};

 protected:
  /// Starts the network thread; false with the reason when it cannot.
  bool start_thread(std::string& reason);
  /// Ends the thread (it sees stopping() and drains for up to kDrainTimeout),
  /// then says on standard error how many records were not delivered and why.
  /// False when the thread is stuck past that (a name lookup): it is left to
  /// the process's end, and what it uses must be left to it too.
  bool finish();

  // --- for the network thread
  /// The thread's loop; returns once stopping() and drained, or its drain time is over.
  virtual void deliver() = 0;
  /// Readable when a record was queued or the end began; read by clear_wake().
  int wake_fd() const { return wake_fd_; }
  void clear_wake();
  /// Makes wake_fd() readable from any thread: work besides records came.
  void wake_thread();
  bool stopping();
  /// Once stopping(): when the drain must be over (kDrainTimeout after the
  /// end began, however long the thread was busy then); nothing before.
  std::optional<std::chrono::steady_clock::time_point> drain_until();
  /// Up to `n` queued records, oldest first, taken out of the queue.
  std::vector<std::string> take(std::size_t n);
  /// Records taken that did not go, back at the front in their order.
  void put_back(std::vector<std::string> records);
  bool queue_empty();
  /// Records taken that the peer refused and that will not be tried again:
  /// counted as not delivered, as a full queue's are, `why` kept for the end.
  void discard(long n, std::string why);
  /// Records handed to the peer but not yet answered: counted as undelivered at the end.
  void add_in_flight(long delta);
  long in_flight();
  /// The peer failed or went away: `notice` for row 24 once until back(),
  /// `problem` for standard error at the end.
  void lost(std::string notice, std::string problem);
  /// The peer answers again.
  void back();

 private:
  const std::string shown_;
  const std::string delivered_;
  const std::size_t capacity_;
  std::thread thread_;
  int wake_fd_ = -1;  ///< an eventfd

  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<std::string> queue_;
  long dropped_ = 0;
  long in_flight_ = 0;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point drain_until_{};
  bool done_ = false;
  std::string notice_;         ///< for row 24, not yet taken
  bool notice_given_ = false;  ///< a notice was given for this loss
  std::string problem_;        ///< why the last delivery failed, for the end
  std::string refused_;        ///< why records were discarded, for the end when no problem is
};

}  // namespace korvel
