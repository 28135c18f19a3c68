// A hit on a frequency the scan log already holds, merged straight into its
// row: a report's log is never shown, so the row is not drawn again.
#pragma once

#include <string_view>

namespace korvel {

/// Merges the hit as the scan log does ("hh:mm:ss" taken as "hh:mm"); false,
/// and nothing done, when the log does not hold `khz` (the log's own routine
/// places a new row).
bool merge_stored_hit(float khz, float smeter, std::string_view time);

}  // namespace korvel
