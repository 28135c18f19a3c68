// The values of the settings that map the PC's devices to this host and steer
// the scan; setting_table.h lists them.
//
// The command line belongs to the program, so a setting comes from the
// environment (KORVEL_COM1 for com1) or, when that is unset or empty, from the
// configuration file $XDG_CONFIG_HOME/korvel/korvel.conf (default
// ~/.config/korvel/korvel.conf): "key = value" lines and blank lines; a "#" at
// the start of a line or after a blank starts a comment. A leading "~/" of a
// path in the file is the home directory. A value "off", in any letter case,
// is as if the setting were unset: in the environment it overrides the file
// for one run ("./off" names a file called off). Every host-side piece asks here.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/host/setting_table.h"

namespace korvel {

/// The value of a setting by its key ("com1"); "" when it is not set or off.
std::string setting(std::string_view key);

/// The key of a serial port's setting: 1 -> "com1", 2 -> "com2"; "" for any other port.
std::string port_setting_key(int port);

/// A setting and the value in use, as messages name them: "KORVEL_COM1=/dev/ttyUSB0",
/// "com1 = /dev/ttyUSB0 in /home/ham/.config/korvel/korvel.conf, line 3",
/// "com1 not set, default /dev/ttyS0", or "KORVEL_COM1=off, default /dev/ttyS0".
std::string setting_text(std::string_view key, const std::string& value_in_use);

/// The longest reconnect setting: a day.
inline constexpr int kMostReconnectSeconds = 86400;
/// The reconnect setting in seconds: 0 when unset (a hang-up fails at once), or
/// when its value is refused (reconnect_problem says why).
int reconnect_seconds();
/// "" when the reconnect setting is unset or whole seconds 0..86400, else why not.
std::string reconnect_problem();
/// True when the value of the key comes from its environment variable (not off).
bool setting_from_environment(std::string_view key);

/// The hold setting's bounds: a resume delay in seconds.
inline constexpr double kShortestHold = 0.1;
inline constexpr double kLongestHold = 60;
/// The hold's resume delay in seconds: 0 when unset (no hold) or refused
/// (hold_problem says why).
double hold_seconds();
/// "" when the hold setting is unset or 0.1..60 seconds, else why not.
std::string hold_problem();
/// The hold_max setting's bounds: the longest hold in seconds.
inline constexpr double kShortestHoldMax = 1;
inline constexpr double kLongestHoldMax = 86400;
/// The longest hold in seconds: 0 when unset (no limit) or refused
/// (hold_max_problem says why).
double hold_max_seconds();
/// "" when the hold_max setting is unset or 1..86400 seconds, else why not.
std::string hold_max_problem();
/// The priority_every setting's bounds and default: seconds between looks.
inline constexpr double kShortestPriorityEvery = 0.5;
inline constexpr double kLongestPriorityEvery = 60;
inline constexpr double kDefaultPriorityEvery = 2;
/// The seconds between two looks at the priority channels: the default when
/// unset or refused (priority_every_problem says why).
double priority_every_seconds();
/// "" when the priority_every setting is unset or 0.5..60 seconds, else why not.
std::string priority_every_problem();
/// The station's name in published records and JSON journals: the station
/// setting, else the host name up to its first dot.
std::string station_name();

/// The keys a configuration file may set, in the table's order.
const std::vector<std::string_view>& setting_keys();

/// The configuration file's path; "" when neither XDG_CONFIG_HOME nor HOME is usable.
std::string settings_file_path();

/// One value of the file with the line it stands on.
struct FileSetting {
  std::string value;
  int line = 0;
};

/// Parses the text of a configuration file into `out`; "" when every line is
/// good, else what is wrong with the first bad line, as "line N: ...".
std::string parse_settings(std::string_view text, std::map<std::string, FileSetting>& out);

/// Reads the configuration file (again); "" when it is good or absent, else a
/// message naming the file, the line and what is wrong. Called before the
/// machine starts; setting() reads the file on first use otherwise.
std::string load_settings();

}  // namespace korvel
