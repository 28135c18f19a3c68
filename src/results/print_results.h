/*
 * Prints the scan log from parallel columns, where one index from 1 to log_count names an entry.
 */
#pragma once

#include "log/scan_log_table.h"

namespace korvel {

void print_results(FrequencyColumn& frequency, ReadingColumn& smeter_min, ReadingColumn& smeter_max,
                   TimeColumn& first_heard, TimeColumn& last_heard, HitsColumn& hits,
                   int16_t& log_count);

}  // namespace korvel
