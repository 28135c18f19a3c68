// Opening a TCP connection for a line: the name looked up and the connect
// made within one time-out, instead of hanging on a name server or a host that
// never answers, a termination signal acted on at once, and the socket set up
// for small frames (non-blocking, no Nagle delay).
#pragma once

#include <string>

#include "platform/linux/host/name_lookup.h"

namespace korvel {

struct Connection {
  int fd = -1;               ///< the connected socket, or -1
  std::string reason;        ///< why not: "Connection refused", "unknown host", ...
  bool interrupted = false;  ///< a termination signal ended the attempt
};

/// Looks up and connects within `timeout_ms` in all.
Connection tcp_connect(const std::string& host, int port, int timeout_ms,
                       Resolver resolve = ::getaddrinfo);

}  // namespace korvel
