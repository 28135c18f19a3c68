// A non-blocking descriptor with a receive buffer: the common part of the tty,
// the TCP stream and the translator's connection.
//
// Input is read into the buffer whenever asked, within two bounds that keep a
// flooding peer from holding the program: the buffer is capped, and between one
// write and the next at most kReadPerExchange bytes are read (after that the
// descriptor is not polled until the program writes again, so a flush of the
// receive side ends and the keys and signals are served). Taking bytes moves a
// read offset, so emptying the buffer a byte at a time is linear. A write goes out in one
// call where the descriptor takes it, waits in poll when it is full, and gives
// up after the time-out. A read error, an end of input on a socket or poll's
// hang-up marks the stream hung up. The descriptor stays the owner's to close.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace korvel {

/// A write the line does not take within this long fails with 24 (Device timeout).
inline constexpr int kLineWriteTimeoutMs = 2000;
/// Closing a line gives what it has written this long to leave.
inline constexpr int kLineDrainTimeoutMs = 1000;

/// At most this many bytes are read between one write and the next: far more
/// than any answer of the radio or a server, far less than a flood.
inline constexpr std::size_t kReadPerExchange = std::size_t{64} << 10;

/// A line a poll found empty this recently is not read on the program's asking:
/// the program asks right after the wait, in microseconds.
inline constexpr double kQuietFreshMs = 0.2;

/// Takes up to n bytes off the front of a receive buffer.
std::string take_front(std::string& buffer, std::size_t n);

class ByteStream {
 public:
  /// Takes up a descriptor (already non-blocking); a socket reads end of input as a hang-up.
  void attach(int fd, bool socket);
  /// A host note left when the stream hangs up (a server that went away).
  void set_hang_up_note(std::string note) { hang_up_note_ = std::move(note); }
  /// Forgets the descriptor and the buffer; the descriptor, for the owner to close.
  int detach();

  int fd() const { return fd_; }
  bool hung_up() const { return hung_up_; }
  /// The host note given at the hang-up; "" before it or without one.
  std::string hang_up_note_given() const { return hung_up_ ? hang_up_note_ : ""; }
  /// -1 once hung up, or while this exchange's reading is spent.
  int poll_fd() const { return fd_ >= 0 && !hung_up_ && read_left_ > 0 ? fd_ : -1; }
  /// Bytes read from the descriptor since it was attached.
  std::size_t read_total() const { return read_total_; }

  /// Reads everything already received into the buffer; true when bytes came.
  bool drain();
  /// drain(), unless a poll found the descriptor with nothing to read less
  /// than kQuietFreshMs ago: a byte that came since is as if it came a moment
  /// later, and the next wait's poll reports it.
  bool refresh();
  /// A poll found nothing to read at `ms` (now_ms()).
  void seen_quiet(double ms) { quiet_at_ms_ = ms; }
  /// Handles poll's report: reads input, notes a hang-up; true when bytes came.
  bool handle_events(short revents);
  /// Writes all bytes; 0, 24 (timed out) or 57 (hung up). Opens a new exchange's
  /// reading; when the last one's was spent, what it left unread is thrown away first.
  int write(std::string_view bytes, int timeout_ms);
  /// Reads and throws away what comes until the line has been quiet for
  /// `quiet_ms`, for `most_ms` at most (or until a signal wakes the program).
  void discard_until_quiet(int quiet_ms, int most_ms);

  /// Waits up to kLineDrainTimeoutMs for the descriptor's output queue to
  /// empty (TIOCOUTQ, SIOCOUTQ on a socket); false when it did not in time.
  bool wait_sent() const;

  /// The bytes received and not yet taken (after a drain).
  std::string_view received() const { return std::string_view(received_).substr(head_); }
  /// Takes up to n received bytes; drop() throws them away.
  std::string take(std::size_t n);
  void drop(std::size_t n);

 private:
  void mark_hung_up();
  void discard_backlog();
  int fd_ = -1;
  bool socket_ = false;
  bool hung_up_ = false;
  std::string received_;
  std::size_t head_ = 0;  ///< received_ before this offset is taken
  std::size_t read_left_ = kReadPerExchange;
  std::size_t read_total_ = 0;
  double quiet_at_ms_ = -1e9;  ///< when a poll last found nothing to read
  std::string hang_up_note_;
};

}  // namespace korvel
