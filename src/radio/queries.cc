#include "radio/queries.h"

#include <algorithm>
#include <cmath>

#include "cat/smeter_curve.h"
#include "control/error_handlers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "platform/serial_channel.h"
#include "radio/cat.h"

namespace korvel {
namespace {

constexpr float kTimeout = 0.5f;
constexpr int kReplyThreshold = 4;
constexpr int kReplyLength = 5;
constexpr float kMidnightGuard = 1000.0f;
/// Sleeps a little past a deadline, so the strict "more than" test holds when woken.
constexpr double kPastDeadline = 0.002;

/// Drops stray bytes (the rest of an earlier reply) before a query goes out.
void receive_flush() {
  const float error_before = last_error;
  while (serial_bytes_waiting() != 0) {
    serial_read(1);
    // A port that fails while bytes seem to wait would keep this loop going.
    if (last_error != error_before) break;
  }
}

}  // namespace

std::string squelch_status() {
  install_squelch_handler();
  last_error = 0;
  receive_flush();
  serial_print(squelch_query(), false);
  if (last_error > 0) return chr(kSquelchNoReply);

  const float s = clock_seconds();
  // The clock of day stops timing the wait when it wraps at midnight; a clock
  // that never jumps still ends a silent wait after the time-out.
  const double sent = monotonic_seconds();
  for (;;) {
    const float d = std::fabs(clock_seconds() - s);
    if (d > kTimeout && d < kMidnightGuard) return chr(kSquelchNoReply);
    const double elapsed = monotonic_seconds() - sent;
    if (elapsed > kTimeout) return chr(kSquelchNoReply);
    if (serial_bytes_waiting() >= kReplyThreshold) break;
    boundary();
    idle(std::max(kTimeout - (monotonic_seconds() - sent), 0.0) + kPastDeadline);
  }

  const std::string reply = serial_read(kReplyLength);
  if (char_code(reply) == kSquelchOpen) return chr(kSquelchOpen);
  return chr(kSquelchClosed);
}

std::string smeter() {
  install_smeter_handler();
  receive_flush();
  serial_print(smeter_query(), false);

  const float s = clock_seconds();
  for (;;) {
    const float d = std::fabs(clock_seconds() - s);
    if (d > kTimeout) {
      print("- S-Meter not responding");
      print_line();
      return "";
    }
    if (serial_bytes_waiting() >= kReplyThreshold) break;
    boundary();
    // Wake at the midnight wrap too: the jump of the clock ends this wait.
    idle_until(s, kTimeout, kPastDeadline);
  }

  const std::string reply = serial_read(kReplyLength);
  const int code = char_code(reply);
  return number_text(static_cast<float>(smeter_percent(static_cast<std::uint8_t>(code))));
}

}  // namespace korvel
