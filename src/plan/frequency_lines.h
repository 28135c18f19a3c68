// What the lockout file and the names file share: lines of entries that begin
// with a frequency in MHz (as in scan files) or a range LOW-HIGH in MHz, ends
// included; "#" starts a comment, blank lines are skipped, lines end in CR LF,
// CR or LF, and a UTF-8 byte-order mark before the first line is skipped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvel {

/// Calls `entry` with each line's number (1 = the first) and its text without
/// the comment and the blanks around it, for every line that keeps any; stops
/// early when `entry` returns false.
void for_each_entry_line(std::string_view text,
                         const std::function<bool(int number, std::string_view line)>& entry);

/// A frequency in MHz or a range LOW-HIGH, each end in the FT-736R's band, as
/// kHz (low == high for a single frequency); false with the fault when it is
/// neither.
bool read_frequency_span(std::string_view text, float& low_khz, float& high_khz,
                         std::string& fault);

}  // namespace korvel
