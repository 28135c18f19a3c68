#include "platform/linux/line/tty_line.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/real_safety_net.h"
#include "platform/linux/line/open_failure.h"

namespace korvel {
namespace {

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

int TtyLine::open(const std::string& path) {
  close();
  if (path.empty() || path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return kDeviceUnavailable;
  }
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
  stream_.attach(fd, false);
  settles_at_ = 0;
  original_ = original;
  note_serial_line(fd, original_);
  return 0;
}

void TtyLine::let_output_drain() {
  // The last command (CAT off) must leave at 4800 baud before the old settings return.
  if (!stream_.wait_sent()) {
    tcflush(stream_.fd(), TCOFLUSH);
    return;
  }
  tcdrain(stream_.fd());  // the UART's own FIFO; bounded by the driver once the queue is empty
}

void TtyLine::close() {
  if (stream_.fd() < 0) return;
  if (!stream_.hung_up()) let_output_drain();
  const int fd = stream_.detach();
  tcsetattr(fd, TCSANOW, &original_);
  ioctl(fd, TIOCNXCL);
  forget_serial_line(fd);
  ::close(fd);
}

bool TtyLine::settle(bool got) {
  if (!got) return false;
  const std::size_t held = stream_.received().size();
  if (held >= kReplyFrameBytes || stream_.poll_fd() < 0) {
    settles_at_ = 0;
    frame_whole_ = held >= kReplyFrameBytes;
    return true;
  }
  settles_at_ = now_ms() + static_cast<double>(kReplyFrameBytes - held) * kWireByteMs;
  return false;
}

bool TtyLine::end_settling() {
  settles_at_ = 0;
  stream_.drain();  // what came meanwhile goes with it: no new settling
  frame_whole_ = stream_.received().size() >= kReplyFrameBytes;
  return !stream_.received().empty();
}

int open_tty_line(const LineRequest& r, std::unique_ptr<Line>& line) {
  auto tty = std::make_unique<TtyLine>();
  const std::string& path = r.address.path;
  if (const int rc = tty->open(path)) return note_serial_open_failure(r.port, path, errno), rc;
  line = std::move(tty);
  return 0;
}

}  // namespace korvel
