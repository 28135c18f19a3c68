/*
 * Resolves a host name, then tries its addresses in list order until one accepts a connection.
 * Both steps draw on one absolute deadline, so a slow lookup shortens the connects and a silent
 * address can use up the time of those after it. The caller owns the returned descriptor.
 */
#include "platform/linux/line/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/signal_poll.h"

namespace korvel {
namespace {

/// Connects one address before the deadline; 0 or the errno of the failure
/// (EINTR: a termination signal was caught).
int connect_one(int fd, const addrinfo& ai, double deadline) {
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return 0;
  // After EINTR the kernel carries on connecting, so both errors lead to the same wait.
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  switch (poll_until(fd, POLLOUT, deadline)) {
    case PollEnd::interrupted:
      return EINTR;
    case PollEnd::timed_out:
      return ETIMEDOUT;
    case PollEnd::ready:
      break;
  }
  int err = 0;
  socklen_t len = sizeof err;
  // POLLOUT also comes when a connect fails; only SO_ERROR tells success (0) from failure.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

std::string within(int timeout_ms) {
  // Whole seconds, rounded down: 3000 gives "within 3 s", 300 gives "within 0 s".
  return "within " + std::to_string(timeout_ms / 1000) + " s";
}

}  // namespace

Connection tcp_connect(const std::string& host, int port, int timeout_ms, Resolver resolve) {
  // One time-out for the name and the connection together.
  const double deadline = now_ms() + timeout_ms;
  Lookup lookup = look_up(host, port, deadline, resolve);
  switch (lookup.end) {
    case LookupEnd::found:
      break;
    case LookupEnd::failed:
      return {-1, lookup.reason, false};
    case LookupEnd::timed_out:
      return {-1, "no answer from the name lookup " + within(timeout_ms), false};
    case LookupEnd::interrupted:
      return {-1, std::string(kInterruptedReason), true};
  }
  addrinfo* found = lookup.addresses.get();
  Connection c;
  // Stands if the list is empty; otherwise the last address tried sets the reason.
  int last_error = ECONNREFUSED;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    const int fd =
        socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    last_error = connect_one(fd, *ai, deadline);
    // A signal ends the whole attempt, so no further address is tried.
    if (last_error == EINTR) {
      ::close(fd);
      return {-1, std::string(kInterruptedReason), true};
    }
    if (last_error == 0) {
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      c.fd = fd;
      break;
    }
    ::close(fd);
  }
  if (c.fd < 0) {
    c.reason =
        last_error == ETIMEDOUT ? "no answer " + within(timeout_ms) : std::strerror(last_error);
  }
  return c;
}

}  // namespace korvel
