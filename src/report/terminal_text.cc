/*
 * Decodes the text one UTF-8 character at a time and copies it, turning controls and undecodable
 * bytes into printable escapes.
 */
#include "report/terminal_text.h"

#include <cstdio>

#include "base/utf8.h"

namespace korvel {

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escaped[8];
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t n = utf8_sequence(text, at, c);
    if (n == 0) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[at]));
      out += escaped;
      // One byte at a time, so a cut sequence gives an escape for each of its bytes: E2 80 at the
      // end becomes \xe2\x80.
      ++at;
      continue;
    }
    if ((c < 0x20 && c != '\n') || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
      out += escaped;
    } else if (c >= 0x80 && c <= 0x9F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += text.substr(at, n);
    }
    at += n;
  }
  return out;
}

}  // namespace korvel
