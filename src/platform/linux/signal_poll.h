// A wait on one descriptor that a termination signal cuts short: the waits
// of opening a line (a name lookup, a connect) keep Ctrl-C and SIGTERM live.
#pragma once

#include <string_view>

namespace korvel {

/// Why an opening stopped when a termination signal cut it short (no fault: no host note).
inline constexpr std::string_view kInterruptedReason = "interrupted by a signal";

enum class PollEnd { ready, timed_out, interrupted };

/// Waits until `fd` reports one of `events` (POLLHUP and POLLERR too), the
/// CLOCK_MONOTONIC deadline (host_clock.h, ms) passes, or a termination signal
/// has been caught (real_signals.h); other signals only wake it.
PollEnd poll_until(int fd, short events, double deadline_ms);

}  // namespace korvel
