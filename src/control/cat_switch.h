// CAT on and off: the program takes the radio's CAT control when the port
// check succeeds and gives it back on every way out, ESC and errors alike.
#pragma once

namespace korvel {

/// Writes CAT on (five bytes); from then on the serial farewell is CAT off.
void send_cat_on();
/// Writes CAT off with the serial line end: six bytes on the wire.
void send_cat_off();

}  // namespace korvel
