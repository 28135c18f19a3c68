// The Linux machine: ncursesw terminal, termios serial line, disk, printer.
#pragma once

#include <memory>

#include "platform/machine.h"

namespace korvel {

/// Installs the safety net and the handlers of every signal that ends a process
/// (real_signals.h), then takes over the terminal unless it runs headless
/// (KORVEL_HEADLESS=1, standard input or output not a terminal, or a terminal
/// curses cannot drive). Destroying it ends a printer job, closes the files and the serial line
/// (its settings put back), restores the terminal, prints the last page shown and writes the host
/// notes to standard error. The run's outputs and lockout file are the caller's
/// (program/main.cc), which keeps them beyond the machine.
std::unique_ptr<Machine> make_real_machine();

}  // namespace korvel
