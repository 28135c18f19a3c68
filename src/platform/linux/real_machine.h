// The Linux machine: ncursesw terminal, termios serial line, disk, printer.
#pragma once

#include <memory>

#include "platform/journal_sink.h"
#include "platform/lockout_sink.h"
#include "platform/machine.h"

namespace korvel {

/// Installs the safety net and the handlers of every signal that ends a process
/// (real_signals.h), then takes over the terminal unless it runs headless
/// (KORVEL_HEADLESS=1, standard input or output not a terminal, or a terminal
/// curses cannot drive). Destroying it ends a printer job, closes the files and the serial line
/// (its settings put back), restores the terminal, prints the last page shown and writes the host
/// notes to standard error. `journal`, when given, is the open journal file the machine hands out;
/// `lockout` the lockout file, `publisher` the broker (mqtt), which is closed
/// last, after the terminal is restored. The hold setting is read here.
std::unique_ptr<Machine> make_real_machine(std::unique_ptr<JournalSink> journal = nullptr,
                                           std::unique_ptr<LockoutSink> lockout = nullptr,
                                           std::unique_ptr<JournalSink> publisher = nullptr);

}  // namespace korvel
