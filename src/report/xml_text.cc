/*
 * Copies text character by character for use in XML, escaping markup and putting U+FFFD where a
 * byte or character cannot stand.
 */
#include "report/xml_text.h"

#include <cstdint>

#include "base/utf8.h"

namespace korvel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

/// A Char of XML 1.0.
bool xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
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
      // A decoded character that XML forbids is skipped by its full length, so it gives one
      // replacement however many bytes it has.
      at += n == 0 ? 1 : n;
      continue;
    }
    // The apostrophe passes unescaped, so an attribute value built with this needs double quotes.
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
