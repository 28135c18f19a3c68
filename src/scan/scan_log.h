#pragma once

#include <string>

namespace korvel {

/// "U" logs a hit; "S", "W", "F", "Y" save the table, "P" prints it. "H"
/// (only with the hold setting) adds a reading of the hold under way to the
/// frequency's row: its lower and higher reading and last time, no new hit.
void scan_log(float& frequency, float& smeter_value, std::string& time_text, std::string& action,
              float& top_page, std::string& mode_text);

/// Selects the entry's page as the active page (shown page stays shown_page),
/// sets entry_page and writes back the slot 1..38.
void log_position(float& index, float& slot);

}  // namespace korvel
