#include "scan/priority_look.h"

#include "control/pause.h"
#include "plan/lockout_list.h"
#include "platform/numbers.h"
#include "platform/serial_channel.h"
#include "radio/cat.h"
#include "radio/queries.h"

namespace korvel {

bool PriorityLook::is_channel(float khz) const {
  const int64_t tuned = tuned_ten_hz(khz);
  for (const float c : khz_) {
    if (tuned_ten_hz(c) == tuned) return true;
  }
  return false;
}

std::optional<float> PriorityLook::look(double t, const std::function<void()>& between,
                                        const std::function<bool(float)>& skip) {
  // Looks keep to a grid of periods, so a look taken late does not make every
  // later one late; one that fell a whole period behind starts the grid again.
  due_ += every_;
  if (due_ <= t) due_ = t + every_;
  for (float f : khz_) {
    if (skip(f)) continue;
    serial_print(frequency_command(number_text(f)), false);
    pause(5);
    const float reply = static_cast<float>(char_code(squelch_status()));
    between();
    // Replies from a line that went away are not the radio's.
    if (serial_line_lost()) return std::nullopt;
    if (reply == kSquelchOpen) return f;
  }
  return std::nullopt;
}

}  // namespace korvel
