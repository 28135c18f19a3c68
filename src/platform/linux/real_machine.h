// The Linux machine: ncursesw terminal, termios serial line, disk, printer.
#pragma once

#include <memory>

#include "platform/machine.h"

namespace korvel {

/// Takes over the terminal (and installs the SIGINT/SIGTERM/SIGHUP handlers).
/// Destroying it restores the terminal and every serial line it opened.
std::unique_ptr<Machine> make_real_machine();

}  // namespace korvel
