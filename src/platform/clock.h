// The time of day, as the program reads it.
#pragma once

#include <string>

namespace korvel {

/// "hh:mm:ss", 24-hour.
std::string time_of_day();
/// Seconds since midnight as a single; returns to 0 at midnight.
float clock_seconds();
/// Seconds on a clock that never jumps, for bounding waits.
double monotonic_seconds();
/// Blocks until input arrives or `seconds` pass (see Machine::wait); never spins.
void idle(double seconds);

}  // namespace korvel
