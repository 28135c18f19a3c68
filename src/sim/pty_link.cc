/*
 * Puts the simulated radio on a pseudo-terminal and runs its event loop. PtyLine owns both
 * descriptors, while serve feeds what the client writes to the radio and queues the emissions it
 * returns until their times come. One thread does it all in ppoll, which sleeps until input, a
 * wake-up or the next due byte. Once the radio has hung up, input is no longer read, the queue
 * empties on schedule, and only then is the line closed.
 */
#include "sim/pty_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <system_error>

namespace korvel::sim {

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PtyLine::PtyLine() {
  // O_NOCTTY keeps the terminal from becoming the simulator's controlling one; O_CLOEXEC keeps a
  // started command from inheriting this end and holding the line open.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) fail("grantpt/unlockpt");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
  path_ = name;
  // Held open for the whole run: without it the master reads EIO between clients.
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) fail("open pty slave");
  termios tio{};
  if (tcgetattr(slave_, &tio) != 0) fail("tcgetattr");
  // Raw mode stops echo, line editing and control characters from altering CAT frames, which may
  // hold any byte value.
  cfmakeraw(&tio);
  cfsetispeed(&tio, B4800);
  cfsetospeed(&tio, B4800);
  tio.c_cflag |= CSTOPB | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(slave_, TCSANOW, &tio) != 0) fail("tcsetattr");
  // Never block on a client that stops reading: its bytes are lost, as on a real line.
  const int flags = fcntl(master_, F_GETFL);
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");
}

PtyLine::~PtyLine() {
  hang_up();
}

// Gives up waiting after four empty looks in a row, about 20 ms, or at the deadline. With 0
// seconds, as in the destructor, the loop is skipped. The descriptors end up as -1, so a second
// call closes nothing.
void PtyLine::hang_up(double drain_seconds) {
  // Written bytes reach the slave's queue a moment later, so the queue must stay
  // empty for a while before the client can be taken to have read everything.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(drain_seconds);
  int waiting = 0, quiet_ticks = 0;
  while (slave_ >= 0 && quiet_ticks < 4 && std::chrono::steady_clock::now() < deadline &&
         ioctl(slave_, FIONREAD, &waiting) == 0) {
    quiet_ticks = waiting > 0 ? 0 : quiet_ticks + 1;
    const timespec tick{0, 5'000'000};
    nanosleep(&tick, nullptr);
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  slave_ = master_ = -1;
}

ServeEnd serve(PtyLine& line, Transceiver& radio, int wake_fd, const std::function<bool()>& stop) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto elapsed = [start] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::deque<Emission> pending;
  for (;;) {
    const double now = elapsed();
    // Sends everything already due, in queue order; only the front's time is looked at.
    while (!pending.empty() && pending.front().t <= now) {
      if (line.is_open()) {
        const char b = pending.front().byte;
        (void)!write(line.master_fd(), &b, 1);  // a full input queue loses the byte
      }
      pending.pop_front();
    }
    if (radio.hung_up() && pending.empty()) {
      line.hang_up(1.0);
      return ServeEnd::kHungUp;
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (line.is_open() && !radio.hung_up()) fds[n++] = {line.master_fd(), POLLIN, 0};
    // Slot of the wake descriptor: 1 while the line is polled, else 0. A value above 0 therefore
    // also tells that fds[0] is the line.
    const nfds_t wake_index = n;
    if (wake_fd >= 0) fds[n++] = {wake_fd, POLLIN, 0};
    timespec timeout{};
    // A null timeout sleeps without limit, which is right when no byte is queued.
    timespec* wait_for = nullptr;
    if (!pending.empty()) {
      const double s = std::max(0.0, pending.front().t - now);
      timeout.tv_sec = static_cast<time_t>(s);
      timeout.tv_nsec = static_cast<long>((s - std::floor(s)) * 1e9);
      wait_for = &timeout;
    }
    const int ready = ppoll(fds, n, wait_for, nullptr);
    if (ready < 0) {
      if (errno == EINTR) {
        // A signal may interrupt ppoll before its wake byte is seen, so the stop condition is
        // checked here too.
        if (stop()) return ServeEnd::kStopped;
        continue;
      }
      fail("ppoll");
    }
    if (wake_fd >= 0 && (fds[wake_index].revents & POLLIN)) {
      // The bytes only wake the loop; the reason is kept in whatever stop() looks at, so many can
      // be drained at once.
      char drain[64];
      (void)!read(wake_fd, drain, sizeof drain);
      if (stop()) return ServeEnd::kStopped;
    }
    if (wake_index > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[512];
      const ssize_t got = read(line.master_fd(), buf, sizeof buf);
      if (got > 0) {
        // Takes a fresh time, not `now`, as ppoll may have slept for long since that was read.
        for (const Emission& e : radio.receive(std::string_view(buf, got), elapsed())) {
          pending.push_back(e);
        }
      } else if (got < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
        fail("read pty");
      }
    }
  }
}

}  // namespace korvel::sim
