// A serial line to the transceiver, on a Linux tty.
//
// Opened non-blocking and exclusive, set raw at 4800 baud, 8 data bits, no
// parity, 2 stop bits, modem lines and flow control off; every byte passes
// unchanged. Received bytes are read into a buffer as soon as they arrive, so
// the descriptor never stays readable while the program is not reading. A line
// that hangs up is no longer polled; its later writes fail with 57. Closing
// lets the last bytes go out and puts the original settings back.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

/// The device of COM1 or COM2: KORVEL_COM1 / KORVEL_COM2, else /dev/ttyS0 /
/// /dev/ttyS1; "" for any other port.
std::string serial_device_path(int port);

class SerialLine {
 public:
  SerialLine() = default;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  ~SerialLine() { close(); }

  /// Opens and sets up the device; 0 or an error code (68, 70, 75).
  int open(const std::string& path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  /// The descriptor to poll for input, or -1 (closed, or hung up).
  int poll_fd() const { return fd_ >= 0 && !faulted_ ? fd_ : -1; }

  /// Reads everything already received into the buffer; true when bytes came.
  bool drain();
  /// Handles poll's report for the descriptor: reads input, notes a hang-up.
  bool handle_events(short revents);
  bool faulted() const { return faulted_; }

  /// Writes all bytes in one write (more only after a partial write); 0, 24 or 57.
  int write(std::string_view bytes);
  /// Bytes received and not yet taken.
  long waiting();
  /// Takes up to n received bytes.
  std::string take(std::size_t n);
  /// Number of write() calls made so far (for checking that a command goes in one).
  long write_calls() const { return write_calls_; }

 private:
  void let_output_drain();
  int fd_ = -1;
  bool faulted_ = false;
  termios original_{};
  std::string received_;
  long write_calls_ = 0;
};

}  // namespace korvel
