#pragma once

#include <string>

#include "log/scan_log_table.h"

namespace korvel {

void save_results(FrequencyColumn& frequency, ReadingColumn& smeter_min, ReadingColumn& smeter_max,
                  TimeColumn& first_heard, TimeColumn& last_heard, HitsColumn& hits,
                  int16_t& log_count, std::string& action, std::string& mode_text);

/// The lines before the entries on channel 2: the S file's times, pass count
/// and heading, the Y file's mode and 100. Stops at the first failed write
/// (its code in last_error).
void write_results_heading(const std::string& action, const std::string& mode_text,
                           const std::string& end_time);

/// One entry of the file of `action` on channel 2.
void write_results_entry(const std::string& action, const std::string& mode_text, float& frequency,
                         int16_t hits, int16_t smeter_min, int16_t smeter_max,
                         const std::string& first_heard, const std::string& last_heard);

}  // namespace korvel
