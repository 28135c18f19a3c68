// A serial line to the transceiver, on a Linux tty.
//
// Opened non-blocking and exclusive, set raw at 4800 baud, 8 data bits, no
// parity, 2 stop bits, modem lines and flow control off; every byte passes
// unchanged. Received bytes are read into a buffer as soon as they arrive, so
// the descriptor never stays readable while the program is not reading. A line
// that hangs up is no longer polled; its later writes fail with 57. Closing
// lets the last bytes go out and puts the original settings back. The radio
// answers in frames of five bytes, 2.29 ms a byte: once a frame has begun the
// line is left alone until the rest of it has had time to come, and the
// program is woken once for the whole of it.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "platform/linux/line/line_request.h"
#include "platform/linux/line/stream_line.h"

namespace korvel {

/// The radio's replies are frames of this many bytes.
inline constexpr std::size_t kReplyFrameBytes = 5;
/// One byte on the wire at 4800 baud 8N2: a start bit, 8 data bits, 2 stop bits.
inline constexpr double kWireByteMs = 11 * 1000.0 / 4800;

class TtyLine : public StreamLine {
 public:
  TtyLine() = default;
  TtyLine(const TtyLine&) = delete;
  TtyLine& operator=(const TtyLine&) = delete;
  ~TtyLine() override { close(); }

  /// Opens and sets up the device; 0, or an error code (68, 70, 75) with errno the reason.
  int open(const std::string& path);
  void close();

  bool handle_events(short revents) override { return settle(stream_.handle_events(revents)); }
  int write(std::string_view bytes) override {
    frame_whole_ = false;
    return StreamLine::write(bytes);
  }
  long waiting() override {
    if (!frame_whole_) settle(stream_.refresh());
    return static_cast<long>(stream_.received().size());
  }
  std::string take(std::size_t n) override {
    if (!frame_whole_) settle(stream_.refresh());
    frame_whole_ = false;
    return stream_.take(n);
  }
  double settles_at() const override { return settles_at_; }
  bool end_settling() override;

 private:
  /// After bytes came (`got`): a reply begun settles for the wire time of its rest; false then.
  bool settle(bool got);
  void let_output_drain();
  termios original_{};
  double settles_at_ = 0;
  /// A whole reply frame came and is not taken yet: the radio sends nothing
  /// more until the next command, so asking the line again finds nothing.
  bool frame_whole_ = false;
};

/// The line kind's factory: the device path of the request, or a host note with a remedy.
int open_tty_line(const LineRequest& request, std::unique_ptr<Line>& line);

}  // namespace korvel
