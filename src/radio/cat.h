// The CAT commands of the FT-736R: five bytes each, four parameters and an opcode.
#pragma once

#include <string>

namespace korvel {

std::string cat_on_command();   ///< 20 20 20 20 00
std::string command_8e();       ///< 20 20 20 20 8E
std::string squelch_query();    ///< 20 20 20 20 E7
std::string smeter_query();     ///< 20 20 20 20 F7
std::string cat_off_command();  ///< 20 20 20 20 80 (written with the serial CR)
/// The mode command of "FM", "USB", "LSB" or "FMN"; empty for any other text.
std::string mode_command(const std::string& mode_text);

/// The set-frequency command for a frequency in kHz given as its number text.
std::string frequency_command(const std::string& frequency_text);
/// Its four parameter bytes alone, with no handler installed (for comparing
/// frequencies by what the tuning sends).
std::string frequency_parameters(const std::string& frequency_text);

}  // namespace korvel
