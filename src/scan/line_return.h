// A network line that hangs up mid-scan, with the reconnect setting: the scan
// waits for it with the keys live, dials it again with a growing pause, and
// goes on with the plan's next step once it is back.
#pragma once

#include <functional>

namespace korvel {

/// Seconds before dialling attempt n (1 = the first): 1 s, doubling, at most 30 s.
double redial_delay(int attempt);

/// Waits for the lost line: "- line lost, reconnecting" on row 24 and a line
/// event "lost"; attempts after 1, 2, 4 ... 30 s, the keys served meanwhile by
/// `keys_live(ms)`; once it is back a line event "back" and the KEYS line. After
/// the reconnect setting's seconds without it, gives up: the KEYS line again,
/// and the line's next write fails as a hang-up's does.
void await_line(const std::function<void(float ms)>& keys_live);

}  // namespace korvel
