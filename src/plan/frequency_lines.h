// The lines of a frequency file (the lockout and priority files): one entry a
// line, a frequency in MHz (as in scan files) or a range LOW-HIGH in MHz, ends
// included; "#" starts a comment, blank lines are skipped, lines end in CR LF,
// CR or LF, and a UTF-8 byte-order mark at the start is passed over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

/// One good line: its number in the file and the kHz of its ends (equal for
/// a single frequency).
struct FrequencyLine {
  int number = 0;
  float low_khz = 0;
  float high_khz = 0;
  bool range = false;  ///< written LOW-HIGH
};

/// Appends the good lines of `text` to `out` in file order; "" when every line
/// is good, else the first bad line's fault as "line N: ...", with every good
/// line taken; `fault_line`, when given, gets the bad line's number (0: none).
std::string read_frequency_lines(std::string_view text, std::vector<FrequencyLine>& out,
                                 int* fault_line = nullptr);

}  // namespace korvel
