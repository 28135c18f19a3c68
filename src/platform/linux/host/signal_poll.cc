/*
 * Waits in poll for one descriptor while also listening for signals and for one optional extra
 * descriptor. A WatchedOpening fills the single watch slot; poll_until consults it on each round
 * and records a stop there, so later waits end at once.
 */
#include "platform/linux/host/signal_poll.h"

#include <poll.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/real_signals.h"

namespace korvel {
namespace {

struct Watch {
  std::function<int()> fd;
  std::function<bool(short)> stop;
  bool stopped = false;
};
std::optional<Watch> watch;  ///< the living WatchedOpening's, on the main thread

}  // namespace

WatchedOpening::WatchedOpening(std::function<int()> fd, std::function<bool(short revents)> stop) {
  watch.emplace(Watch{std::move(fd), std::move(stop)});
}

WatchedOpening::~WatchedOpening() {
  watch.reset();
}

PollEnd poll_until(int fd, short events, double deadline_ms) {
  for (;;) {
    if (termination_caught() || (watch && watch->stopped)) return PollEnd::interrupted;
    const double left = deadline_ms - now_ms();
    if (left <= 0) return PollEnd::timed_out;
    pollfd fds[3] = {{fd, events, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    nfds_t n = 1;
    const int wake = signal_wake_fd();
    if (wake >= 0) fds[n++].fd = wake;
    // The wake descriptor may be absent, so the watched one lands at index 1 or 2; watched < n
    // below means it was added.
    const nfds_t watched = n;
    if (watch) {
      if (const int w = watch->fd(); w >= 0) fds[n++].fd = w;
    }
    // The cast cuts the fraction, so 1 is added: 0.4 ms left waits 1 ms instead of spinning on 0.
    const int r = poll(fds, n, static_cast<int>(left) + 1);
    if (r < 0 && errno != EINTR) return PollEnd::timed_out;
    // A resize or another signal only wakes the wait; its own flag keeps it for the machine.
    if (wake >= 0 && fds[1].revents != 0) drain_signal_wakes();
    if (watched < n && fds[watched].revents != 0 && watch->stop(fds[watched].revents)) {
      watch->stopped = true;
      return PollEnd::interrupted;
    }
    if (r > 0 && fds[0].revents != 0) return PollEnd::ready;
  }
}

}  // namespace korvel
