// A wait on one descriptor that a termination signal cuts short: the waits
// of opening a line (a name lookup, a connect) keep Ctrl-C and SIGTERM live,
// and while a lost line is dialled again, the keyboard's ESC as well.
#pragma once

#include <functional>
#include <string_view>

namespace korvel {

/// Why an opening stopped when a termination signal cut it short (no fault: no host note).
inline constexpr std::string_view kInterruptedReason = "interrupted by a signal";

enum class PollEnd { ready, timed_out, interrupted };

/// Waits until `fd` reports one of `events` (POLLHUP and POLLERR too), the
/// CLOCK_MONOTONIC deadline (host_clock.h, ms) passes, or a termination signal
/// has been caught (real_signals.h); other signals only wake it.
PollEnd poll_until(int fd, short events, double deadline_ms);

/// While one lives, every poll_until also watches `fd()` (none while -1): when
/// it is readable `stop(revents)` reads it, and a true answer ends that wait
/// and every later one as a termination signal does.
class WatchedOpening {
 public:
  WatchedOpening(std::function<int()> fd, std::function<bool(short revents)> stop);
  ~WatchedOpening();
  WatchedOpening(const WatchedOpening&) = delete;
  WatchedOpening& operator=(const WatchedOpening&) = delete;
};

}  // namespace korvel
