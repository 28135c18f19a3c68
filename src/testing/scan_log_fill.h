// A scan log filled straight, without a scan, for the tests and the benchmark
// alike (no GoogleTest here).
#pragma once

#include <cstdint>

#include "log/scan_log_table.h"

namespace korvel::testing {

/// Puts n entries 100000, 100010, ... kHz straight into the table, each heard
/// once from 11:00 to 11:30 with readings from 10 to `smeter_max`.
inline void fill_evenly(int n, int16_t smeter_max) {
  ScanLogTable& t = scan_log_table;
  for (int i = 1; i <= n; ++i) {
    t.frequency[i] = 100000.0f + 10.0f * static_cast<float>(i - 1);
    t.smeter_min[i] = 10;
    t.smeter_max[i] = smeter_max;
    t.first_heard[i] = "11:00";
    t.last_heard[i] = "11:30";
    t.hits[i] = 1;
  }
  t.log_count = static_cast<int16_t>(n);
}

}  // namespace korvel::testing
