// COM1 or COM2 as a raw TCP byte stream (tcp:HOST:PORT): a serial server such as
// ser2net sits at the far end with the radio on its port and sets the line
// speed itself. Every byte passes unchanged both ways; the peer closing the
// connection is the line hanging up.
//
// A network may deliver a reply after the program has given up on it, where a
// serial line never does: so after a query whose reply was not whole within
// the program's time-out, the next command waits until the line has been quiet
// for kGuardMs (kGuardMostMs at most), throwing away what comes; and a query
// throws away what arrived before it went out. Replies in time change nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/host/real_safety_net.h"
#include "platform/linux/line/line_request.h"
#include "platform/linux/line/stream_line.h"

namespace korvel {

class TcpLine : public StreamLine {
 public:
  /// Takes over a connected socket; closing it lets the last bytes reach the server.
  /// `hang_up_note`: the host note for the server going away.
  TcpLine(int fd, std::string hang_up_note) {
    stream_.attach(fd, true);
    stream_.set_hang_up_note(std::move(hang_up_note));
    note_stream_line(fd);  // a crash still sends the serial farewell (CAT off) down the stream
  }
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;
  ~TcpLine() override;

  bool handle_events(short revents) override;
  int write(std::string_view bytes) override;
  long waiting() override;
  std::string take(std::size_t n) override;

  /// The program's wait for a reply, as the line judges a late one.
  static constexpr double kReplyTimeoutMs = 500;
  static constexpr int kGuardMs = 200;
  static constexpr int kGuardMostMs = 400;

 private:
  /// After input is read: notes when the query's reply became whole.
  void note_reply();
  bool query_out_ = false;
  double query_sent_ms_ = 0;
  std::size_t read_at_query_ = 0;
  double reply_whole_ms_ = -1;  ///< when five bytes had come after the query; -1 not yet
};

/// The line kind's factory: a connection to the request's host and port.
int open_tcp_line(const LineRequest& request, std::unique_ptr<Line>& line);

}  // namespace korvel
