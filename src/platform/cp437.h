// The PC character set (code page 437) and Unicode.
//
// The screen model holds PC bytes; a Linux terminal speaks Unicode. Bytes 1..31
// and 127 are shown as the PC showed them on screen (smileys, arrows, the house),
// not as control characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

/// The Unicode code point the PC draws for a byte (0 for byte 0, drawn as a blank).
char32_t cp437_to_unicode(uint8_t byte);
/// The byte that draws a code point, or -1 when the PC character set lacks it.
int unicode_to_cp437(char32_t code_point);
/// UTF-8 encoding of one code point.
std::string utf8(char32_t cp);
/// What a terminal without UTF-8 can show of a code point: ASCII as it is, box
/// lines as "=", "-", "|" and "+", blocks as "#", anything else as "?".
char cp437_without_utf8(char32_t cp);
/// PC bytes as the ASCII text of cp437_without_utf8 (byte 0 becomes a blank).
std::string cp437_to_ascii(std::string_view bytes);
/// What the screen shows for a character the PC character set lacks.
inline constexpr char kMissingCharacter = '?';
/// The code points of UTF-8 text; a byte that does not belong to a valid
/// sequence is one U+FFFD.
std::u32string utf8_decode(std::string_view text);
/// The number of characters in UTF-8 text, as the operator typed them.
std::size_t utf8_length(std::string_view text);
/// Text of the host (a name typed or passed, in UTF-8) as PC bytes for the
/// screen: one byte per character, kMissingCharacter for one the PC lacks.
std::string utf8_to_cp437(std::string_view text);
/// PC bytes as UTF-8 text (byte 0 becomes a blank).
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace korvel
