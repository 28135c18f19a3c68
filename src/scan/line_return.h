// A network line that hangs up mid-scan, with the reconnect setting: the scan
// waits for it with the keys live, dials it again with a growing pause, and
// takes the step the loss cut short again once the radio answers.
#pragma once

#include <functional>

namespace korvel {

/// Seconds before dialling attempt n (1 = the first): 1 s, doubling, at most 30 s.
double redial_delay(int attempt);

/// One loss of the line, from the first hang-up until the radio answers again:
/// a peer that takes the connection and drops it is still the same loss.
struct LineOutage {
  bool open = false;
  double since = 0;  ///< when the loss began (the clock that never jumps)
  int attempt = 1;   ///< the next dialling attempt's number, for its pause
};

/// Waits for the lost line: at the loss's start "- line lost, reconnecting" on
/// row 24 and a line event "lost"; attempts after 1, 2, 4 ... 30 s, the keys
/// served meanwhile by `keys_live(ms)`; once connected, the KEYS line. After
/// the reconnect setting's seconds since the loss began without the radio,
/// gives up: the KEYS line again, and the line's next write fails as a
/// hang-up's does.
void await_line(LineOutage& outage, const std::function<void(float ms)>& keys_live);

/// The radio answered a step: an open loss ends with a line event "back".
void line_answered(LineOutage& outage);

}  // namespace korvel
