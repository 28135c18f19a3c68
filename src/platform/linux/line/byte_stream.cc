#include "platform/linux/line/byte_stream.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/host_notes.h"
#include "platform/linux/host/real_signals.h"

namespace korvel {
namespace {

// A peer that floods the line cannot make the buffer grow without bound.
constexpr std::size_t kReceiveLimit = 1 << 20;
// A flood's backlog thrown away before a write: this much, or for this long, at most.
constexpr std::size_t kBacklogMost = std::size_t{16} << 20;
constexpr double kBacklogMostMs = 20;

}  // namespace

void ByteStream::attach(int fd, bool socket) {
  fd_ = fd;
  socket_ = socket;
  hung_up_ = false;
  received_.clear();
  head_ = 0;
  read_left_ = kReadPerExchange;
  read_total_ = 0;
  quiet_at_ms_ = -1e9;
}

int ByteStream::detach() {
  const int fd = fd_;
  fd_ = -1;
  hung_up_ = false;
  received_.clear();
  head_ = 0;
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
  while (read_left_ > 0) {
    const std::size_t ask = std::min(sizeof buf, read_left_);
    const ssize_t n = ::read(fd_, buf, ask);
    if (n > 0) {
      const auto got_n = static_cast<std::size_t>(n);
      read_left_ -= got_n;
      read_total_ += got_n;
      const std::size_t held = received_.size() - head_;
      const std::size_t room = kReceiveLimit - std::min(kReceiveLimit, held);
      received_.append(buf, std::min(room, got_n));
      got = true;
      // A short read took all there was: asking again would only hear EAGAIN.
      // What comes later, an end of input too, makes poll report the line.
      if (got_n < ask) break;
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

bool ByteStream::refresh() {
  if (now_ms() - quiet_at_ms_ < kQuietFreshMs) return false;
  return drain();
}

bool ByteStream::handle_events(short revents) {
  const bool got = drain();
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) mark_hung_up();
  return got;
}

int ByteStream::write(std::string_view bytes, int timeout_ms) {
  if (fd_ < 0) return kBadFileNameOrNumber;
  if (hung_up_) return kDeviceIoError;
  if (read_left_ == 0) discard_backlog();
  read_left_ = kReadPerExchange;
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

void ByteStream::discard_backlog() {
  // A flood's backlog is no reply to what goes out now; reading it away is cheap, and bounded.
  drop(received().size());
  const double end = now_ms() + kBacklogMostMs;
  char buf[65536];
  for (std::size_t thrown = 0; thrown < kBacklogMost && now_ms() < end;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return;  // all read (EAGAIN), or an error or end the next drain reports
    thrown += static_cast<std::size_t>(n);
    read_total_ += static_cast<std::size_t>(n);
  }
}

void ByteStream::discard_until_quiet(int quiet_ms, int most_ms) {
  const double end = now_ms() + most_ms;
  drop(received().size());
  char buf[4096];
  while (fd_ >= 0 && !hung_up_) {
    const double left = end - now_ms();
    if (left <= 0) return;
    pollfd p[2] = {{fd_, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    const int r = poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(std::min<double>(quiet_ms, left)));
    if (r == 0 || (r < 0 && errno != EINTR)) return;  // quiet for the guard (or poll failed)
    if (r < 0 || (p[1].fd >= 0 && p[1].revents != 0)) return;  // a signal: the program must act
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      read_total_ += static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
      mark_hung_up();
    }
  }
}

std::string ByteStream::take(std::size_t n) {
  n = std::min(n, received_.size() - head_);
  std::string out = received_.substr(head_, n);
  drop(n);
  return out;
}

void ByteStream::drop(std::size_t n) {
  head_ += std::min(n, received_.size() - head_);
  if (head_ == received_.size()) {
    received_.clear();
    head_ = 0;
  } else if (head_ >= received_.size() / 2 && head_ >= 4096) {
    received_.erase(0, head_);  // once per half a buffer taken: linear over all
    head_ = 0;
  }
}

std::string take_front(std::string& buffer, std::size_t n) {
  n = std::min(n, buffer.size());
  std::string out = buffer.substr(0, n);
  buffer.erase(0, n);
  return out;
}

}  // namespace korvel
