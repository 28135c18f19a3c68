#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/console.h"
#include "platform/pc.h"

namespace korvel {
namespace {

/// Shortest sleep before the wrap: the single-precision clock may read 86400
/// for a moment before it returns to 0.
constexpr double kMinimumIdle = 0.001;
/// Sleeps a little past the moment the single clock turns to a reading.
constexpr double kStepMargin = 50e-6;

/// Seconds from the exact time of day `now` until the single clock reads
/// `seconds` or more after `start`. In the day the single moves in steps of
/// 2 to 8 ms, so a difference that is short of `seconds` by a fraction of a
/// step at the end of a plain sleep would cost a second sleep.
double until_clock_reads(float start, double seconds, double now) {
  const float wanted = static_cast<float>(seconds);
  float target = start + wanted;  // rounded; moved up until the difference holds
  if (!std::isfinite(target)) return 0;
  while (std::fabs(target - start) < wanted) {
    target = std::nextafter(target, std::numeric_limits<float>::infinity());
  }
  // The clock rounds to the nearest single: it reads `target` from half a step before it.
  const double turns = (static_cast<double>(std::nextafter(target, 0.0f)) + target) / 2;
  return std::max(turns - now, 0.0) + kStepMargin;
}

}  // namespace

std::string time_of_day() {
  return machine().time_of_day();
}

float clock_seconds() {
  return static_cast<float>(machine().clock_seconds());
}

double monotonic_seconds() {
  return machine().monotonic();
}

void idle(double seconds) {
  // The operator sees what was written before the program waits.
  machine().show(screen());
  machine().wait(seconds);
}

void idle_until(float start, double seconds, double past) {
  const double exact = machine().clock_seconds();
  const float now = static_cast<float>(exact);
  const double left = std::max(std::max(seconds - std::fabs(now - start), 0.0),
                               until_clock_reads(start, seconds, exact)) +
                      past;
  idle(std::min(left, std::max(kSecondsPerDay - now, kMinimumIdle)));
}

}  // namespace korvel
