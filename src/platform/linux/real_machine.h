// The Linux machine: ncursesw terminal, termios serial line, disk, printer.
#pragma once

#include <memory>

#include "platform/journal_sink.h"
#include "platform/machine.h"

namespace korvel {

/// Takes over the terminal (and installs the SIGINT/SIGTERM/SIGHUP handlers).
/// Destroying it restores the terminal and every serial line it opened.
/// `journal`, when given, is the open journal file the machine hands out.
std::unique_ptr<Machine> make_real_machine(std::unique_ptr<JournalSink> journal = nullptr);

}  // namespace korvel
