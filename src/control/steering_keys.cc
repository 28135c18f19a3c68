/*
 * Traps two optional keys whose handlers only set flags in steering_presses, and offers a pause
 * that such a flag cuts short. define_steering_keys comes first: opening, holding and disabling
 * act only on the keys it recorded as defined.
 */
#include "control/steering_keys.h"

#include <cmath>

#include "control/error_handlers.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace korvel {

SteeringPresses steering_presses;

namespace {

constexpr int kScanL = 38;
constexpr int kScanN = 49;
bool l_defined = false;
bool n_defined = false;

bool pressed() {
  return steering_presses.lock_out || steering_presses.next;
}

}  // namespace

void define_steering_keys(bool lockout, bool hold) {
  // Presses left from an earlier definition would otherwise end the next steering_pause at once.
  steering_presses = {};
  l_defined = lockout;
  n_defined = hold;
  if (lockout) {
    define_key(kKeyL, 0, kScanL);
    set_key_handler(kKeyL, [] { steering_presses.lock_out = true; });
    key_disable(kKeyL);
  }
  if (hold) {
    define_key(kKeyN, 0, kScanN);
    set_key_handler(kKeyN, [] { steering_presses.next = true; });
    key_disable(kKeyN);
  }
}

void open_steering_keys() {
  if (l_defined) {
    key_enable(kKeyL);
    boundary();
  }
  if (n_defined) {
    key_enable(kKeyN);
    boundary();
  }
}

void close_steering_keys() {
  if (l_defined) key_hold(kKeyL);
  if (n_defined) key_hold(kKeyN);
}

void disable_steering_keys() {
  if (l_defined) key_disable(kKeyL);
  if (n_defined) key_disable(kKeyN);
}

void steering_pause(float ms, bool (*ends)()) {
  install_pause_handler();
  const float seconds = ms / 1000.0f;
  const float start = clock_seconds();
  for (bool waited = false;; waited = true) {
    if (pressed() || (ends != nullptr && ends()) ||
        !(std::fabs(clock_seconds() - start) < seconds)) {
      // Skipped when nothing was waited for, so a flag already set on entry returns without a
      // boundary.
      if (waited) boundary();
      return;
    }
    boundary();
    // A handler may have run in that boundary; without this second look its press would sit out
    // the idle wait.
    if (pressed() || (ends != nullptr && ends())) return;
    idle_until(start, seconds);
  }
}

}  // namespace korvel
