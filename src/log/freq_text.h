#pragma once

#include <string>

namespace korvel {

/// Seven characters: 050.055, 145.010, C96.100.
std::string freq_screen_text(float& frequency);
/// Seven characters, eight from 1000 MHz on: 1296.100.
std::string freq_file_text(float& frequency);

}  // namespace korvel
