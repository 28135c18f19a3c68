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

#include <memory>
#include <string>

#include "platform/linux/line_open.h"
#include "platform/linux/stream_line.h"

namespace korvel {

class TtyLine : public StreamLine {
 public:
  TtyLine() = default;
  TtyLine(const TtyLine&) = delete;
  TtyLine& operator=(const TtyLine&) = delete;
  ~TtyLine() override { close(); }

  /// Opens and sets up the device; 0, or an error code (68, 70, 75) with errno the reason.
  int open(const std::string& path);
  void close();

 private:
  void let_output_drain();
  termios original_{};
};

/// The line kind's factory: the device path of the request, or a host note with a remedy.
int open_tty_line(const LineRequest& request, std::unique_ptr<Line>& line);

}  // namespace korvel
