#pragma once

#include <string>

namespace korvel {

/// Draws the status screen on page 0, copies it to every usable page and
/// labels each; sets top_page and start_time.
void scan_status_screen(std::string& mode_text, float& range_start, float& range_stop, float& step,
                        std::string& file_name, float& top_page);

}  // namespace korvel
