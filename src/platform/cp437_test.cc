/*
 * Checks the conversions between PC bytes, Unicode code points and UTF-8, first for single
 * characters in both directions, then for whole texts, including damaged UTF-8.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace korvel {
namespace {

TEST(Cp437, WellKnownCharacters) {
  struct Case {
    uint8_t byte;
    char32_t cp;
  };
  const Case cases[] = {
      {0x80, 0x00C7},  // Ç
      {205, 0x2550},   // ═, the program's frame line
      {0xB3, 0x2502},  // │
      {0xC9, 0x2554},  // ╔
      {0xDB, 0x2588},  // █
      {0xE1, 0x00DF},  // ß
      {0xE6, 0x00B5},  // µ
      {0xF8, 0x00B0},  // °
      {0xFF, 0x00A0},  // no-break space
      {0x9E, 0x20A7},  // ₧
      {0x01, 0x263A},  // ☺
      {0x7F, 0x2302},  // ⌂
      {'A', U'A'},    {' ', U' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.cp) << "byte " << int(c.byte);
    // The way back must give the same byte, so the no-break space returns to 255 and is not merged
    // with the blank at 32.
    EXPECT_EQ(unicode_to_cp437(c.cp), c.byte) << "byte " << int(c.byte);
  }
}

TEST(Cp437, EveryByteHasItsOwnCharacter) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 has no character of its own and maps to 0.
  for (int b = 1; b < 256; ++b) {
    const char32_t cp = cp437_to_unicode(static_cast<uint8_t>(b));
    EXPECT_NE(cp, 0u) << b;
    EXPECT_TRUE(seen.insert(cp).second)
        << "byte " << b << " repeats U+" << std::hex << static_cast<uint32_t>(cp);
    EXPECT_EQ(unicode_to_cp437(cp), b);
  }
}

TEST(Cp437, CharactersOutsideTheCodePage) {
  EXPECT_EQ(unicode_to_cp437(0x20AC), -1);  // €
  // The lookup is exact: a letter the code page lacks gives -1, not its unaccented form.
  EXPECT_EQ(unicode_to_cp437(0x00E3), -1);  // ã
  EXPECT_EQ(unicode_to_cp437(0x1F600), -1);
}

TEST(Cp437, RowsBecomeUtf8) {
  EXPECT_EQ(cp437_to_utf8(std::string("\xCD\xCD A\x80", 5)), "\u2550\u2550 A\u00C7");
  // The length is passed because the text holds a zero byte, where a plain C string would end
  // after the x.
  EXPECT_EQ(cp437_to_utf8(std::string("x\0y", 3)), "x y");
  EXPECT_EQ(utf8(0x1F600), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8(0x00A0), "\xC2\xA0");
}

TEST(HostText, UtfEightToThePcCharacterSet) {
  struct Case {
    std::string text;
    std::string shown;
    std::size_t characters;
  } cases[] = {
      {"plain.txt", "plain.txt", 9},
      {"\xC3\xA9\xE2\x82\xAC", "\x82?", 2},            // é €
      {"s\xC4\x8D\xC2\xB7\xC3\xBC", "s?\xFA\x81", 4},  // s č · ü
      {"\xE2\x95\x90", "\xCD", 1},                     // ═ is the PC's 205
      {"\xF0\x9F\x93\xBB", "?", 1},                    // a radio emoji
      {"\xE9t\xE9", "?t?", 3},                         // Latin-1 bytes: each one replacement
      {"\xC3", "?", 1},                                // cut short
      {"\xC0\xAF", "??", 2},                           // an overlong "/"
      {"\xED\xA0\x80", "???", 3},                      // a surrogate
  };
  for (const Case& c : cases) {
    // Each byte of a damaged sequence counts as one character, so the three bytes of the surrogate
    // show as three question marks, while the four valid bytes of the emoji show as one.
    EXPECT_EQ(utf8_to_cp437(c.text), c.shown) << c.text;
    EXPECT_EQ(utf8_length(c.text), c.characters) << c.text;
  }
}

}  // namespace
}  // namespace korvel
