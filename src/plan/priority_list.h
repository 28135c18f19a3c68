// The priority channels (the priority setting): the frequencies the scan looks
// at every priority_every seconds, from a file of the lockout file's lines
// (plan/frequency_lines.h), single frequencies only. The first line is looked
// at first; at most kMostPriorityChannels, each once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

/// Ten channels keep a look (ten tunes and squelch queries) well under a
/// second at 4800 baud, so the scan still moves between looks.
inline constexpr std::size_t kMostPriorityChannels = 10;

/// Reads a priority file into the channels (kHz) in file order; "" when the
/// file is good, else the first fault as "line N: ...", and `khz` is empty.
std::string parse_priority_channels(std::string_view text, std::vector<float>& khz);

}  // namespace korvel
