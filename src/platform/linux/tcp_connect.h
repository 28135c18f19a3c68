// Opening a TCP connection for a line: name look-up, a connect that gives up
// after a time-out instead of hanging on a host that never answers, and the
// socket set up for small frames (non-blocking, no Nagle delay).
#pragma once

#include <string>

namespace korvel {

struct Connection {
  int fd = -1;         ///< the connected socket, or -1
  std::string reason;  ///< why not: "Connection refused", "unknown host", ...
};

Connection tcp_connect(const std::string& host, int port, int timeout_ms);

}  // namespace korvel
