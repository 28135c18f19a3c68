#pragma once

#include <string>

#include "control/state.h"

namespace korvel {

/// Reads mode, delay and up to 1000 frequencies (MHz) from a scan file; sorts
/// them and converts them to kHz. Any fault ends the program with its message.
void load_scan_file(std::string& mode_text, const std::string& file_name, FrequencyTable& F,
                    float& count, float& delay);

/// Counting the frequencies past the 1000 loaded stops at this many.
inline constexpr long kMostLeftOutCounted = 1000000;

/// How many frequencies the scan file holds past the first 1000, read again
/// up to where its list ends (at most kMostLeftOutCounted); 0 when the last
/// load took the whole list or the file cannot be read now.
long scan_file_frequencies_left_out(const std::string& file_name);

}  // namespace korvel
