#include "platform/linux/real_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/real_safety_net.h"
#include "platform/linux/settings.h"

namespace korvel {
namespace {

// A radio that floods the line cannot make the buffer grow without bound.
constexpr std::size_t kReceiveLimit = 1 << 20;
constexpr int kWriteTimeoutMs = 2000;
constexpr int kDrainTimeoutMs = 1000;

int open_error(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return kPermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return kPathFileAccessError;
    default:  // ENOENT, ENODEV, ENXIO, ENOTDIR and the rest: no such port here
      return kDeviceUnavailable;
  }
}

}  // namespace

std::string serial_device_path(int port) {
  if (port != 1 && port != 2) return "";
  const std::string v = setting(port == 1 ? "com1" : "com2");
  if (!v.empty()) return v;
  return port == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

int SerialLine::open(const std::string& path) {
  close();
  if (path.empty() || path.find('\0') != std::string::npos) return kDeviceUnavailable;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return open_error(errno);
  auto fail = [fd](int code) {
    ::close(fd);
    return code;
  };
  if (!isatty(fd)) return fail(kDeviceUnavailable);
  // Another program holding the line (a second korvel, a CAT daemon) refuses us.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(open_error(errno));
  termios original{};
  if (tcgetattr(fd, &original) != 0) return fail(kDeviceUnavailable);
  termios t = original;
  cfmakeraw(&t);
  cfsetispeed(&t, B4800);
  cfsetospeed(&t, B4800);
  t.c_cflag &= ~(CSIZE | PARENB | CRTSCTS);
  t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(kDeviceUnavailable);
  ioctl(fd, TIOCEXCL);
  tcflush(fd, TCIFLUSH);
  fd_ = fd;
  faulted_ = false;
  original_ = original;
  received_.clear();
  note_serial_line(fd_, original_);
  return 0;
}

void SerialLine::let_output_drain() {
  // The last command (CAT off) must leave at 4800 baud before the old settings return.
  const double deadline = now_ms() + kDrainTimeoutMs;
  for (;;) {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    if (now_ms() >= deadline) {
      tcflush(fd_, TCOFLUSH);
      return;
    }
    poll(nullptr, 0, 5);
  }
  tcdrain(fd_);  // the UART's own FIFO; bounded by the driver once the queue is empty
}

void SerialLine::close() {
  if (fd_ < 0) return;
  if (!faulted_) let_output_drain();
  tcsetattr(fd_, TCSANOW, &original_);
  ioctl(fd_, TIOCNXCL);
  forget_serial_line(fd_);
  ::close(fd_);
  fd_ = -1;
  faulted_ = false;
  received_.clear();
}

bool SerialLine::drain() {
  if (fd_ < 0 || faulted_) return false;
  bool got = false;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      const std::size_t room = kReceiveLimit - std::min(kReceiveLimit, received_.size());
      received_.append(buf, std::min(room, static_cast<std::size_t>(n)));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // With VMIN and VTIME 0 an empty line reads as 0 bytes; a hang-up shows in poll.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    faulted_ = true;  // EIO: the line is gone
    break;
  }
  return got;
}

bool SerialLine::handle_events(short revents) {
  const bool got = drain();
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) faulted_ = true;
  return got;
}

int SerialLine::write(std::string_view bytes) {
  if (fd_ < 0) return kBadFileNameOrNumber;
  if (faulted_) return kDeviceIoError;
  const double deadline = now_ms() + kWriteTimeoutMs;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ++write_calls_;
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      const double left = deadline - now_ms();
      if (left <= 0) return kDeviceTimeout;
      pollfd p{fd_, POLLOUT, 0};
      const int r = poll(&p, 1, static_cast<int>(left) + 1);
      if (r == 0) return kDeviceTimeout;
      if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        faulted_ = true;
        return kDeviceIoError;
      }
      continue;
    }
    faulted_ = true;  // EIO and its kind: the line is gone
    return kDeviceIoError;
  }
  return 0;
}

long SerialLine::waiting() {
  drain();
  return static_cast<long>(received_.size());
}

std::string SerialLine::take(std::size_t n) {
  drain();
  n = std::min(n, received_.size());
  std::string out = received_.substr(0, n);
  received_.erase(0, n);
  return out;
}

}  // namespace korvel
