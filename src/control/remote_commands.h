// Commands from the broker (the control setting): a message on
// PREFIX/STATION/command/USER read into a command or a refusal, the small
// bounded queue that carries it from the broker's thread to the scan's key
// window, and the answers that go back to PREFIX/STATION/ack.
//
// The broker's thread only reads and queues; the scan takes one command per
// key window and answers it. A full queue refuses at once ("busy").
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

/// The largest message taken; a longer one is refused unread.
inline constexpr std::size_t kCommandBytes = 256;
/// Commands waiting for the scan; more are refused as busy.
inline constexpr std::size_t kCommandQueueLength = 16;
/// Answers waiting for the broker (one a command taken; a broker away may keep them).
inline constexpr std::size_t kAnswerQueueLength = 64;

struct RemoteCommand {
  std::string user;     ///< the topic's last level: the sender's broker login (64 bytes at most)
  std::string id;       ///< as sent; "" when it could not be read
  std::string command;  ///< skip, lockout, pause, resume or hold; "" when unreadable
  std::string mhz;      ///< as sent; "" without one
  int64_t ten_hz = 0;   ///< `mhz` in 10 Hz steps, as the tuning sends it
  std::string refused;  ///< why it is refused on arrival; "" for one to carry out
};

/// Reads one message of the command topic sent by `user`; a message the
/// broker kept (retained) is refused, as is any that is not exactly one of the
/// commands.
RemoteCommand read_command(std::string_view user, std::string_view payload, bool retained);

/// The answer's JSON: {"id":..,"command":..,"result":"done"} or, with a
/// reason, "refused" and the reason.
std::string answer_json(const RemoteCommand& command, std::string_view reason);

/// The MHz text of a command in 10 Hz steps: digits, a point and at most five
/// decimals; nothing for any other text.
std::optional<int64_t> command_ten_hz(std::string_view mhz);

class CommandQueue {
 public:
  /// The broker's thread: queues a command; false when the queue is full, and
  /// the command is answered "busy" and counted at once.
  bool offer(RemoteCommand command);
  /// The scan's thread: the oldest command, if any.
  std::optional<RemoteCommand> take();
  bool waiting();
  /// The scan's thread: the answer to a command taken (`reason` "" when done);
  /// a refusal is counted.
  void answer(const RemoteCommand& command, std::string_view reason);
  /// The broker's thread: the answers not yet published, oldest first.
  std::vector<std::string> take_answers();
  /// Refusals so far, busy ones too.
  long refused();

  /// Called (on the broker's thread) when a command is queued, so a waiting
  /// scan wakes; and when an answer is ready, so the broker's thread wakes.
  void set_scan_waker(std::function<void()> wake);
  void set_broker_waker(std::function<void()> wake);

 private:
  void answer_locked(const RemoteCommand& command, std::string_view reason);

  std::mutex mutex_;
  std::deque<RemoteCommand> commands_;
  std::deque<std::string> answers_;
  long refused_ = 0;
  std::function<void()> wake_scan_;
  std::function<void()> wake_broker_;
};

}  // namespace korvel
