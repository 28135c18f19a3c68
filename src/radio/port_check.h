#pragma once

#include <string>

namespace korvel {

/// Banner, port switch, channel 1, scan-file name, CAT on and the radio check.
void open_cat_port(const std::string& command_line, std::string& file_name);

}  // namespace korvel
