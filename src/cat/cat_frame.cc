/*
 * Turns received CAT bytes back into values: four packed-BCD bytes into a frequency in Hz, and a
 * mode byte into its name by a search of kCatModes. Malformed input gives nothing.
 */
#include "cat/cat_frame.h"

namespace korvel {

namespace {

int nibble_high(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]) >> 4;
}
int nibble_low(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]) & 0x0F;
}

}  // namespace

std::optional<std::int64_t> decode_frequency(std::string_view four_bytes) {
  if (four_bytes.size() != 4) return std::nullopt;
  const bool gigahertz = nibble_high(four_bytes, 0) == 0xC;  // the "12" of 12xx MHz
  std::int64_t units = 0;                                    // 10 Hz
  for (std::size_t i = 0; i < 4; ++i) {
    const int high = nibble_high(four_bytes, i);
    const int low = nibble_low(four_bytes, i);
    // A digit above 9 refuses the frame, except for a high nibble of C in the first byte: C9 61 00
    // 00 gives 9,610,000 units, and the 120,000,000 added below make it 1,296,100,000 Hz.
    if (low > 9 || (high > 9 && !(i == 0 && gigahertz))) return std::nullopt;
    units = units * 100 + (i == 0 && gigahertz ? low : high * 10 + low);
  }
  if (gigahertz) units += 120'000'000;
  return units * 10;
}

std::optional<std::string> decode_mode(std::uint8_t p1) {
  for (const CatMode& m : kCatModes) {
    if (m.p1 == p1) return m.name;
  }
  return std::nullopt;
}

}  // namespace korvel
