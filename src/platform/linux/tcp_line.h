// COM1 or COM2 as a raw TCP byte stream (tcp:HOST:PORT): a serial server such as
// ser2net sits at the far end with the radio on its port and sets the line
// speed itself. Every byte passes unchanged both ways; the peer closing the
// connection is the line hanging up.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/linux/line_open.h"
#include "platform/linux/real_safety_net.h"
#include "platform/linux/stream_line.h"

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
};

/// The line kind's factory: a connection to the request's host and port.
int open_tcp_line(const LineRequest& request, std::unique_ptr<Line>& line);

}  // namespace korvel
