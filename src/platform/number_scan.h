// The number reader behind text_number, for callers that must tell an overflow
// apart from a plain 0 (an input field leaves its target alone on overflow).
#pragma once

#include <string_view>

namespace korvel {

/// Reads a number as text_number does, without raising anything. Returns false
/// (and value 0) when the number lies beyond what a double can hold.
bool scan_number(std::string_view text, double& value);

}  // namespace korvel
