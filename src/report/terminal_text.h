// Text from a journal made safe to write on a terminal: a control character in
// a scan-file name or a message (ESC [ 2 J clears the screen) is shown, not
// obeyed.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

/// `text` with each C0 control but the line feed, DEL and each C1 control
/// written as \xHH (\u0080 to \u009f for a C1 one), and each byte that starts
/// no UTF-8 character as \xHH; everything else, line ends too, unchanged.
std::string terminal_text(std::string_view text);

}  // namespace korvel
