// The time of day, as the program reads it, and the waits timed by it.
#pragma once

#include <string>

namespace korvel {

inline constexpr double kSecondsPerDay = 86400.0;

/// "hh:mm:ss", 24-hour.
std::string time_of_day();
/// Seconds since midnight as a single; returns to 0 at midnight.
float clock_seconds();
/// Seconds on a clock that never jumps, for bounding waits.
double monotonic_seconds();
/// Blocks until input arrives or `seconds` pass (see Machine::wait); never spins.
void idle(double seconds);
/// Idles until the clock of day reads `seconds` (plus `past`) after `start`, or
/// until midnight, when the clock returns to 0 and a wait timed by it ends.
void idle_until(float start, double seconds, double past = 0);

}  // namespace korvel
