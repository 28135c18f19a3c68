// Text as XML 1.0 character data and attribute values: the markup characters
// escaped, and every character XML does not allow (controls, U+FFFE, bytes that
// are not UTF-8, as a Latin-1 or damaged file name holds them) replaced.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

/// `text` with & < > " escaped and each byte or character XML 1.0 cannot
/// hold replaced by U+FFFD; tab, line feed and carriage return stay.
std::string xml_text(std::string_view text);

}  // namespace korvel
