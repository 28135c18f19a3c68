/*
 * Looks up a host and tries its addresses in turn on non-blocking sockets until one connects. One
 * deadline, set once the look-up is done, covers all the addresses, and the last failure supplies
 * the reason.
 */
#include "platform/linux/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/host_clock.h"

namespace korvel {
namespace {

/// Connects one address before the deadline; 0 or the errno of the failure.
int connect_one(int fd, const addrinfo& ai, double deadline) {
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return 0;
  // After EINTR the connection goes on being made in the background, so it is waited for just as
  // after EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  for (;;) {
    const double left = deadline - now_ms();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    // Rounded up: with 0.4 ms left, poll waits 1 ms instead of spinning on a time-out of 0.
    const int r = poll(&p, 1, static_cast<int>(left) + 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r == 0 ? ETIMEDOUT : errno;
    int err = 0;
    socklen_t len = sizeof err;
    // A writable socket means that the attempt has ended, not that it succeeded; SO_ERROR tells
    // which, with 0 for success.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
  }
}

}  // namespace

Connection tcp_connect(const std::string& host, int port, int timeout_ms) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    const bool unknown = rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_FAIL;
    return {-1, unknown ? "unknown host" : gai_strerror(rc)};
  }
  const double deadline = now_ms() + timeout_ms;
  Connection c;
  int last_error = ECONNREFUSED;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    const int fd =
        socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    // The deadline is shared: of 5000 ms, an address that takes 3000 ms to fail leaves 2000 ms for
    // the next.
    last_error = connect_one(fd, *ai, deadline);
    if (last_error == 0) {
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      c.fd = fd;
      break;
    }
    ::close(fd);
  }
  freeaddrinfo(found);
  if (c.fd < 0) {
    c.reason = last_error == ETIMEDOUT
                   ? "no answer within " + std::to_string(timeout_ms / 1000) + " s"
                   : std::strerror(last_error);
  }
  return c;
}

}  // namespace korvel
