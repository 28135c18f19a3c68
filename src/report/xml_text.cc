#include "report/xml_text.h"

#include <cstdint>

namespace korvel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

/// A Char of XML 1.0.
bool xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

/// The length of the well-formed UTF-8 sequence at `at` (1 to 4) and its
/// character, or 0 when the byte there does not start one.
std::size_t utf8_sequence(std::string_view s, std::size_t at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char b = byte(0);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  std::size_t n = 0;
  unsigned char low = 0x80;   // the range the second byte must be in: no overlong
  unsigned char high = 0xBF;  // form, no surrogate, nothing past U+10FFFF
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
    if (!continuation(byte(i))) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  return n;
}

}  // namespace

std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t n = utf8_sequence(text, at, c);
    if (n == 0 || !xml_char(c)) {
      out += kReplacement;  // one for each byte that starts no character
      at += n == 0 ? 1 : n;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += text.substr(at, n);
    }
    at += n;
  }
  return out;
}

}  // namespace korvel
