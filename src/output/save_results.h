/*
 * Declares one call that takes the scan log's columns, row count, action and mode text by mutable
 * reference.
 */
#pragma once

#include <string>

#include "log/scan_log_table.h"

namespace korvel {

void save_results(FrequencyColumn& frequency, ReadingColumn& smeter_min, ReadingColumn& smeter_max,
                  TimeColumn& first_heard, TimeColumn& last_heard, HitsColumn& hits,
                  int16_t& log_count, std::string& action, std::string& mode_text);

}  // namespace korvel
