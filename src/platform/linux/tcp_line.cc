#include "platform/linux/tcp_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/linux/host_clock.h"

namespace korvel {
namespace {

/// A serial server closing at once may drop what it has not yet written to its
/// port: the last command (CAT off) gets this long to cross before the close.
constexpr int kSettleMs = 50;
constexpr int kFarewellMs = 200;

}  // namespace

TcpLine::~TcpLine() {
  const bool hung_up = stream_.hung_up();
  // Everything written has reached the server (acknowledged), then a moment
  // for it to pass the bytes on, then our end, and its end in return.
  if (!hung_up) stream_.wait_sent();
  const int fd = stream_.detach();
  forget_serial_line(fd);
  if (!hung_up) {
    poll(nullptr, 0, kSettleMs);
    shutdown(fd, SHUT_WR);
    const double farewell = now_ms() + kFarewellMs;
    char buf[256];
    for (double left = kFarewellMs; left > 0; left = farewell - now_ms()) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left) + 1) <= 0 || read(fd, buf, sizeof buf) <= 0) break;
    }
  }
  ::close(fd);
}

int open_tcp_line(const LineRequest& r, std::unique_ptr<Line>& line) {
  const int fd = connect_server(r);
  if (fd < 0) return kDeviceUnavailable;
  line = std::make_unique<TcpLine>(
      fd, r.note_head() + address_text(r.address) + " closed the connection");
  return 0;
}

}  // namespace korvel
