// Opening COM1 or COM2 as its setting says: a tty, a TCP stream or a radio
// server (see line_setting.h). A value that cannot work is refused before
// anything is sent; every failure leaves a host note naming the setting, its
// value and the reason, printed once the terminal is back.
#pragma once

#include <memory>

#include "platform/linux/line.h"

namespace korvel {

/// The line of a port (1 or 2); 0, or the error code the screen shows: 64 (Bad
/// file name) for a value that names no line, 68 (Device unavailable) for a
/// server that cannot be reached, and the tty's own codes.
int open_line(int port, std::unique_ptr<Line>& line);

}  // namespace korvel
