#include "platform/linux/byte_stream.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/host_notes.h"

namespace korvel {
namespace {

// A peer that floods the line cannot make the buffer grow without bound.
constexpr std::size_t kReceiveLimit = 1 << 20;

}  // namespace

void ByteStream::attach(int fd, bool socket) {
  fd_ = fd;
  socket_ = socket;
  hung_up_ = false;
  received_.clear();
}

int ByteStream::detach() {
  const int fd = fd_;
  fd_ = -1;
  hung_up_ = false;
  received_.clear();
  return fd;
}

void ByteStream::mark_hung_up() {
  if (!hung_up_ && !hang_up_note_.empty()) add_host_note(hang_up_note_);
  hung_up_ = true;
}

bool ByteStream::drain() {
  if (fd_ < 0 || hung_up_) return false;
  bool got = false;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      const std::size_t room = kReceiveLimit - std::min(kReceiveLimit, received_.size());
      received_.append(buf, std::min(room, static_cast<std::size_t>(n)));
      got = true;
      // A short read took all there was: asking again would only hear EAGAIN.
      // What comes later, an end of input too, makes poll report the line.
      if (static_cast<std::size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A tty with VMIN and VTIME 0 reads an empty line as 0 bytes (its hang-up
    // shows in poll); a socket reads 0 only when the peer has closed.
    if (n == 0 && !socket_) break;
    mark_hung_up();  // EIO, ECONNRESET, end of input: the line is gone
    break;
  }
  return got;
}

bool ByteStream::handle_events(short revents) {
  const bool got = drain();
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) mark_hung_up();
  return got;
}

int ByteStream::write(std::string_view bytes, int timeout_ms) {
  if (fd_ < 0) return kBadFileNameOrNumber;
  if (hung_up_) return kDeviceIoError;
  const double deadline = now_ms() + timeout_ms;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const char* from = bytes.data() + done;
    const std::size_t left = bytes.size() - done;
    // A socket whose peer has gone reports EPIPE instead of raising SIGPIPE.
    const ssize_t n = socket_ ? ::send(fd_, from, left, MSG_NOSIGNAL) : ::write(fd_, from, left);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      const double wait = deadline - now_ms();
      if (wait <= 0) return kDeviceTimeout;
      pollfd p{fd_, POLLOUT, 0};
      const int r = poll(&p, 1, static_cast<int>(wait) + 1);
      if (r == 0) return kDeviceTimeout;
      if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        mark_hung_up();
        return kDeviceIoError;
      }
      continue;
    }
    mark_hung_up();  // EIO, EPIPE and their kind: the line is gone
    return kDeviceIoError;
  }
  return 0;
}

bool ByteStream::wait_sent() const {
  const double deadline = now_ms() + kLineDrainTimeoutMs;
  for (;;) {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
    if (now_ms() >= deadline) return false;
    poll(nullptr, 0, 5);
  }
}

std::string take_front(std::string& buffer, std::size_t n) {
  n = std::min(n, buffer.size());
  std::string out = buffer.substr(0, n);
  buffer.erase(0, n);
  return out;
}

}  // namespace korvel
