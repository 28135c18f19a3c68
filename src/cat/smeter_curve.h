// The S-meter's curve: what the program shows for the raw byte the radio sends.
//
// One place for the program's reading, the simulated radio's answers and the
// line translators that turn another radio's strength back into a raw byte.
#pragma once

#include <cstdint>

namespace korvel {

/// The reading (0..101 percent) shown for a raw S-meter byte: the byte less 26,
/// floored at 0, bent back by the meter's curve above 60.
int smeter_percent(std::uint8_t raw);

/// The smallest raw byte whose reading is nearest to `percent`.
std::uint8_t smeter_byte_nearest(double percent);

}  // namespace korvel
