// One UTF-8 sequence read strictly: no overlong form, no surrogate, nothing
// past U+10FFFF, as the texts a journal holds are taken apart for the page, the
// picture and the terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvel {

/// The length of the well-formed UTF-8 sequence at `at` (1 to 4) and its
/// character, or 0 when the byte there does not start one.
inline std::size_t utf8_sequence(std::string_view s, std::size_t at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char b = byte(0);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  std::size_t n = 0;
  unsigned char low = 0x80;  // the range the second byte must be in
  unsigned char high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    c = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    c = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + n > s.size() || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  return n;
}

}  // namespace korvel
