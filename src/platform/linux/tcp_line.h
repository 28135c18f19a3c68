// COM1 or COM2 as a raw TCP byte stream (tcp:HOST:PORT): a serial server such as
// ser2net sits at the far end with the radio on its port and sets the line
// speed itself. Every byte passes unchanged both ways; the peer closing the
// connection is the line hanging up.
#pragma once

#include <string>

#include "platform/linux/byte_stream.h"
#include "platform/linux/line.h"

namespace korvel {

class TcpLine : public Line {
 public:
  /// Takes over a connected socket.
  explicit TcpLine(int fd) { stream_.attach(fd, true); }
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;
  ~TcpLine() override;

  int poll_fd() const override { return stream_.poll_fd(); }
  bool handle_events(short revents) override { return stream_.handle_events(revents); }
  int write(std::string_view bytes) override;
  long waiting() override;
  std::string take(std::size_t n) override;

 private:
  ByteStream stream_;
};

}  // namespace korvel
