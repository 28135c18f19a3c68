// The line behind COM1 or COM2, whatever carries it: a tty, a TCP stream, or a
// translator that speaks another radio's protocol to a server.
//
// Principles: the program's bytes go out unchanged on a byte line; what comes
// back is read as soon as it arrives, so the descriptor never stays readable
// while the program is not reading; a line that hangs up is no longer polled and
// its later writes fail with 57 (Device I/O error); destroying a line closes it
// and puts back whatever it changed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

class Line {
 public:
  virtual ~Line() = default;

  /// The descriptor to poll for input, or -1 once the line has hung up.
  virtual int poll_fd() const = 0;
  /// Handles poll's report for poll_fd(); true when bytes for the program came.
  virtual bool handle_events(short revents) = 0;
  /// Sends the program's bytes; 0, 24 (Device timeout) or 57 (Device I/O error).
  virtual int write(std::string_view bytes) = 0;
  /// Bytes received for the program and not yet taken.
  virtual long waiting() = 0;
  /// Takes up to n received bytes.
  virtual std::string take(std::size_t n) = 0;
  /// While the rest of a reply is still on the wire: when it will have come
  /// (now_ms()), else 0. Until then the line is not polled and handle_events
  /// reports no bytes, so that a reply wakes the program once, not once a byte.
  virtual double settles_at() const { return 0; }
  /// The wire time is over: reads what came; true when bytes wait for the program.
  virtual bool end_settling() { return false; }
  /// A wait polled the line at `ms` (now_ms()) and it had nothing to read.
  virtual void seen_quiet(double ms) { (void)ms; }
  /// The host note this line gave when it hung up ("... closed the connection"); "" before.
  virtual std::string loss_note() const { return ""; }
};

}  // namespace korvel
