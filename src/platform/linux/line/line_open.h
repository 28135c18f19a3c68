// Opening COM1 or COM2 as its setting says, through the factory of its kind of
// line (line_kinds.h). A value that cannot work is refused before anything is
// sent; every failure leaves a host note naming the setting, its value and the
// reason, printed once the terminal is back.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/line/line.h"
#include "platform/linux/line/line_request.h"

namespace korvel {

/// The line of a port (1 or 2); 0, or the error code the screen shows: 64 (Bad
/// file name) for a value that names no line, 68 (Device unavailable) for a
/// server that cannot be reached, and the tty's own codes.
int open_line(int port, std::unique_ptr<Line>& line);

/// True when the port's setting names a network line (tcp:, rigctld:, gqrx:),
/// which the reconnect setting may dial again after a hang-up.
bool network_line(int port);

}  // namespace korvel
