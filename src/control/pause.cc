#include "control/pause.h"

#include <algorithm>
#include <cmath>

#include "control/error_handlers.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace korvel {
namespace {
constexpr double kSecondsPerDay = 86400.0;
/// Shortest sleep while waiting for the clock to wrap: the single-precision
/// clock may read 86400 for a moment before it returns to 0.
constexpr double kMinimumIdle = 0.001;
}  // namespace

void pause(float ms) {
  install_pause_handler();
  const float seconds = ms / 1000.0f;
  const float start = clock_seconds();
  for (bool waited = false;; waited = true) {
    if (!(std::fabs(clock_seconds() - start) < seconds)) {
      // A press that came with the wake-up at the end is still served in this pause.
      if (waited) boundary();
      return;
    }
    boundary();
    // Sleep until the end, measured from the start, or until midnight, when
    // the clock wraps and the difference ends the pause.
    const float now = clock_seconds();
    const double left = static_cast<double>(seconds) - std::fabs(now - start);
    const double to_midnight = std::max(kSecondsPerDay - now, kMinimumIdle);
    idle(std::min(left, to_midnight));
  }
}

}  // namespace korvel
