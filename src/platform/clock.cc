#include "platform/clock.h"

#include <algorithm>
#include <cmath>

#include "platform/console.h"
#include "platform/pc.h"

namespace korvel {
namespace {

/// Shortest sleep before the wrap: the single-precision clock may read 86400
/// for a moment before it returns to 0.
constexpr double kMinimumIdle = 0.001;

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
  const float now = clock_seconds();
  const double left = std::max(seconds - std::fabs(now - start), 0.0) + past;
  idle(std::min(left, std::max(kSecondsPerDay - now, kMinimumIdle)));
}

}  // namespace korvel
