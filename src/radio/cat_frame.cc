/*
 * Turns packed frequency and mode bytes back into values, giving nullopt for whatever it cannot
 * read, so callers must test the result.
 */
#include "radio/cat_frame.h"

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
    // A nibble above 9 is not a decimal digit; only the C that marks 12xx MHz may pass, and only
    // in the first byte.
    if (low > 9 || (high > 9 && !(i == 0 && gigahertz))) return std::nullopt;
    units = units * 100 + (i == 0 && gigahertz ? low : high * 10 + low);
  }
  // C9 61 00 00 has gathered 9610000 units by here; adding 120000000 gives 129610000, or
  // 1296100000 Hz.
  if (gigahertz) units += 120'000'000;
  return units * 10;
}

std::optional<std::string> decode_mode(std::uint8_t p1) {
  switch (p1) {
    case 0x00:
      return "LSB";
    case 0x01:
      return "USB";
    case 0x02:
      return "CW";
    case 0x82:
      return "CWN";
    case 0x08:
      return "FM";
    case 0x88:
      return "FMN";
    default:
      return std::nullopt;
  }
}

}  // namespace korvel
