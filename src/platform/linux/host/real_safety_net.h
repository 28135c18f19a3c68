// Last-ditch restoring of the terminal, the serial line and the radio.
//
// The machine puts everything back on every ordinary way out. For the ways it
// cannot see (a signal that kills at once, std::terminate, exit() from deep
// inside a library) the safety net, installed when the machine starts, does
// the least that must be done: it writes the serial line's farewell (CAT off
// once CAT is on), gives every serial line and the terminal their settings
// back and ends a printer command. The signal path uses async-signal-safe
// calls only; everything it needs is noted here beforehand, in fixed storage.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string_view>

namespace korvel {

/// Installs the atexit hook and the terminate handler (once per process).
void install_safety_net();

/// Curses owns the terminal on `fd`, found with `original` settings; `leave`
/// are the bytes that take the terminal out of curses' modes (alternate
/// screen, keypad, hidden cursor).
void note_curses_terminal(int fd, const termios& original, std::string_view leave);
/// Curses has given the terminal back.
void forget_curses_terminal();

/// Remembers a serial line's original settings until forget_serial_line(fd).
void note_serial_line(int fd, const termios& original);
/// A serial line with no settings of its own (a raw TCP stream): only the farewell.
void note_stream_line(int fd);
void forget_serial_line(int fd);
/// Bytes written on the serial line before it is restored ("" none; at most 15).
void note_serial_farewell(std::string_view bytes);

/// The printer command running now (the leader of its process group), or none.
void note_printer_command(pid_t pid);
void forget_printer_command();

/// Does all of the above, once; async-signal-safe, so a signal handler calls it too.
void emergency_restore();

}  // namespace korvel
