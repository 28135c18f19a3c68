// The settings that map the PC's devices to this host: com1, com2, lpt1, ...
//
// The command line belongs to the program, so each setting comes from the
// environment (KORVEL_COM1 for com1) and every host-side piece asks here.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

/// The value of a setting by its key ("com1"); "" when it is not set.
std::string setting(std::string_view key);

/// The environment variable of a key: "com1" -> "KORVEL_COM1".
std::string setting_variable(std::string_view key);

}  // namespace korvel
