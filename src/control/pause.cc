#include "control/pause.h"

#include <cmath>

#include "control/error_handlers.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace korvel {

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
    // At midnight the clock wraps and the difference ends the pause.
    idle_until(start, seconds);
  }
}

}  // namespace korvel
