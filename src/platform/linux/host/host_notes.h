// What the host knows about a failure that the screen shows only as an error
// number: the setting and its value, the path, the system's reason, a remedy.
//
// The screen keeps the program's own texts; each host piece that fails adds a
// note here, and the machine prints every distinct note once on standard error
// after it has given the terminal back.
#pragma once

#include <string>
#include <vector>

namespace korvel {

/// Remembers one line ("korvel: COM1 (KORVEL_COM1=/dev/ttyUSB0): ..."); repeats are kept once.
void add_host_note(const std::string& line);

/// Forgets a note given earlier (a loss that was made good); nothing when it is not there.
void drop_host_note(const std::string& line);

/// The notes so far, in the order first added; clears them.
std::vector<std::string> take_host_notes();

}  // namespace korvel
