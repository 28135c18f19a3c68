// The KEYS line: 40 blanks and the key reminder, which ends every row-24 message.
#pragma once

#include <string_view>

namespace korvel {

inline constexpr std::string_view kKeysLine =
    "                                        KEYS: P to print,  S/W/F/Y save to file";
static_assert(kKeysLine.size() == 79, "one short of the row, so row 24 never wraps");

/// The KEYS line at row 24, column 1, in white on blue.
void show_keys_line();

/// A message at row 24, column 1, in the colours in force, standing for `ms`
/// milliseconds (keys served as in every pause), then the KEYS line again.
void show_row_message(std::string_view text, float ms);

/// A message at row 24, column 1, in the colours in force, left there without
/// a wait: the next live line replaces it, and the scan and the keys go on.
void show_row_notice(std::string_view text);

}  // namespace korvel
