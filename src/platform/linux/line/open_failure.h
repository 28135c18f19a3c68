// What to tell the operator when a serial device would not open: the setting
// and its value, the path, the system's reason and, where one is known, what
// to do about it. The screen shows only the error number; these lines go to
// the host notes, printed on standard error once the terminal is back.
#pragma once

#include <string>

namespace korvel {

/// What decides the remedy for EACCES: the group that owns the device and
/// whether this process, or the user's entry in the group list, has it.
struct DeviceAccess {
  std::string group;  ///< "" when the device could not be looked at
  bool process_has_group = false;
  bool user_listed_in_group = false;
};

/// The note's lines, as "korvel: COM1 (KORVEL_COM1=/dev/ttyUSB0): cannot open
/// /dev/ttyUSB0: Permission denied" and an indented remedy line when one is known.
std::string serial_open_failure_text(int port, const std::string& setting, const std::string& path,
                                     int err, const DeviceAccess& access);

/// Looks up the device's group and this user's groups.
DeviceAccess device_access(const std::string& path);

/// Adds the note of a failed open of COM1 or COM2 at `path` with errno `err`.
void note_serial_open_failure(int port, const std::string& path, int err);

}  // namespace korvel
