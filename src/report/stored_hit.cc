#include "report/stored_hit.h"

#include <algorithm>
#include <string>

#include "log/scan_log_table.h"
#include "platform/numbers.h"

namespace korvel {

bool merge_stored_hit(float khz, float smeter, std::string_view time) {
  ScanLogTable& t = scan_log_table;
  // The rows stay in ascending order, each frequency once: a search finds the row the scan's does.
  const float* const first = t.frequency.data() + 1;
  const float* const last = first + t.log_count;
  const float* const at = std::lower_bound(first, last, khz);
  if (at == last || *at != khz) return false;
  const auto i = static_cast<std::size_t>(at - t.frequency.data());
  const std::string hhmm(time.substr(0, 5));
  merge_hit(t.smeter_min[i], t.smeter_max[i], t.last_heard[i], t.hits[i], smeter, hhmm,
            int16_t{999}, [](int16_t& to, float v) { store_integer(to, v); });
  return true;
}

}  // namespace korvel
