// Last-ditch restoring of the terminal and the serial lines.
//
// The machine restores both on every ordinary way out. For the ways it cannot
// see (std::terminate, exit() from deep inside a library) an atexit hook and a
// terminate handler end curses and put back every serial line's settings.
#pragma once

#include <termios.h>

namespace korvel {

/// Installs the atexit hook and the terminate handler (once per process).
void install_safety_net();
/// Tells the safety net whether curses owns the terminal now.
void note_curses_active(bool active);
/// Remembers a serial line's original settings until forget_serial_line(fd).
void note_serial_line(int fd, const termios& original);
void forget_serial_line(int fd);
/// Ends curses and restores the remembered serial lines (idempotent).
void emergency_restore();

}  // namespace korvel
