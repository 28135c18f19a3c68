#include "platform/linux/signal_poll.h"

#include <poll.h>

#include <cerrno>

#include "platform/linux/host_clock.h"
#include "platform/linux/real_signals.h"

namespace korvel {

PollEnd poll_until(int fd, short events, double deadline_ms) {
  for (;;) {
    if (termination_caught()) return PollEnd::interrupted;
    const double left = deadline_ms - now_ms();
    if (left <= 0) return PollEnd::timed_out;
    pollfd fds[2] = {{fd, events, 0}, {signal_wake_fd(), POLLIN, 0}};
    const nfds_t n = fds[1].fd >= 0 ? 2 : 1;
    const int r = poll(fds, n, static_cast<int>(left) + 1);
    if (r < 0 && errno != EINTR) return PollEnd::timed_out;
    // A resize or another signal only wakes the wait; its own flag keeps it for the machine.
    if (n == 2 && fds[1].revents != 0) drain_signal_wakes();
    if (r > 0 && fds[0].revents != 0) return PollEnd::ready;
  }
}

}  // namespace korvel
