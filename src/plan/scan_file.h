#pragma once

#include <string>

#include "control/state.h"

namespace korvel {

/// Reads mode, delay and up to 1000 frequencies (MHz) from a scan file; sorts
/// them and converts them to kHz. Any fault ends the program with its message.
void load_scan_file(std::string& mode_text, const std::string& file_name, FrequencyTable& F,
                    float& count, float& delay);

}  // namespace korvel
