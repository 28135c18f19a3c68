/*
 * Carries a scan over a dropped line by alternating pauses and redials until a connection stands
 * or the time limit runs out. The caller's LineOutage holds the progress between calls, and only
 * an answer from the radio closes it.
 */
#include "scan/line_return.h"

#include <algorithm>
#include <string>

#include "control/keys_line.h"
#include "control/state.h"
#include "observe/observers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial_channel.h"

namespace korvel {
namespace {

/// 38 characters, like every row-24 message, so the KEYS text stays readable.
const std::string kLineLostMessage = "- line lost, reconnecting             ";
constexpr double kFirstDelay = 1;
constexpr double kLongestDelay = 30;

void show_lost_message() {
  select_page(shown_page, shown_page);
  locate(24, 1);
  color(0, 3);
  print(kLineLostMessage);
  color(7, 0);
}

}  // namespace

double redial_delay(int attempt) {
  double delay = kFirstDelay;
  // Stopping at the cap keeps a large attempt number from overflowing: attempt 6 reaches 32 and is
  // cut to 30.
  for (int i = 1; i < attempt && delay < kLongestDelay; ++i) delay *= 2;
  return std::min(delay, kLongestDelay);
}

void await_line(LineOutage& outage, const std::function<void(float ms)>& keys_live) {
  if (!outage.open) {
    outage = {true, monotonic_seconds(), 1};
    notify_line({"lost", time_of_day(), pass_count});
  }
  const double limit = serial_reconnect_limit();
  for (;; ++outage.attempt) {
    // Counted from the loss, not from this call, so connections that drop again cannot extend the
    // limit.
    const double left = limit - (monotonic_seconds() - outage.since);
    if (left <= 0) {
      give_up_serial();
      show_keys_line();
      return;
    }
    show_lost_message();
    // With a limit of 10 s and instant dials, attempts fall at 1, 3, 7 and 10 s, the last pause
    // cut from 8 to 3.
    keys_live(static_cast<float>(std::min(redial_delay(outage.attempt), left) * 1000));
    if (redial_serial()) {
      // Connected is not back: a peer may take the call and drop it before the radio answers.
      ++outage.attempt;
      show_keys_line();
      return;
    }
  }
}

void line_answered(LineOutage& outage) {
  if (!outage.open) return;
  outage.open = false;
  serial_back();
  notify_line({"back", time_of_day(), pass_count});
}

}  // namespace korvel
