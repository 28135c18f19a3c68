// The host's monotonic clock, read in one place by the real machine and its
// devices for their time-outs (it never jumps, unlike the time of day).
#pragma once

namespace korvel {

/// Milliseconds on CLOCK_MONOTONIC.
double now_ms();

}  // namespace korvel
