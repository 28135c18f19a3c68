/*
 * Checks the key decoder against the codes a PC keyboard gives, first with a table of single keys
 * and then with loops over whole character ranges. Each call to decode_key() stands alone, so the
 * order of the cases does not matter. Results are compared by character code, scan code and shift
 * state, and in one test by the Unicode character kept beside them.
 */
#include "platform/linux/real_keys.h"

#include <gtest/gtest.h>

#define NCURSES_NOMACROS
#include <curses.h>

namespace korvel {
namespace {

// One row of the table: the two arguments of decode_key(), the press expected, and a name that is
// printed when a check fails.
struct KeyCase {
  const char* what;
  bool key_code;
  uint32_t value;
  // Filled as character code, scan code and shift state; the Unicode character is not set in the
  // table and so not compared there.
  KeyPress want;
};

TEST(KeyDecoding, KeysAsThePcKeyboardGivesThem) {
  // Several inputs must end as one press: CR, LF and KEY_ENTER all give 13 with scan code 28, and
  // the bytes 127 and 8 and KEY_BACKSPACE all give 8 with scan code 14. Keys without a character
  // have code 0 and are told apart by the scan code.
  const KeyCase cases[] = {
      {"a", false, 'a', {'a', 30, 0}},
      {"s", false, 's', {'s', 31, 0}},
      {"w", false, 'w', {'w', 17, 0}},
      {"p", false, 'p', {'p', 25, 0}},
      {"f", false, 'f', {'f', 33, 0}},
      {"y", false, 'y', {'y', 21, 0}},
      {"z", false, 'z', {'z', 44, 0}},
      {"m", false, 'm', {'m', 50, 0}},
      {"S", false, 'S', {'S', 31, kShiftLeft}},
      {"Y", false, 'Y', {'Y', 21, kShiftLeft}},
      {"1", false, '1', {'1', 2, 0}},
      {"0", false, '0', {'0', 11, 0}},
      {"!", false, '!', {'!', 2, kShiftLeft}},
      {".", false, '.', {'.', 52, 0}},
      {"/", false, '/', {'/', 53, 0}},
      {"?", false, '?', {'?', 53, kShiftLeft}},
      {"-", false, '-', {'-', 12, 0}},
      {"space", false, ' ', {' ', 57, 0}},
      {"ESC", false, 27, {27, 1, 0}},
      {"CR", false, '\r', {13, 28, 0}},
      {"LF", false, '\n', {13, 28, 0}},
      {"KEY_ENTER", true, KEY_ENTER, {13, 28, 0}},
      {"DEL byte", false, 127, {8, 14, 0}},
      {"BS byte", false, 8, {8, 14, 0}},
      {"KEY_BACKSPACE", true, KEY_BACKSPACE, {8, 14, 0}},
      {"Tab", false, '\t', {9, 15, 0}},
      {"Ctrl-A", false, 1, {1, 30, kShiftCtrl}},
      {"Ctrl-C", false, 3, {3, 46, kShiftCtrl}},
      {"Ctrl-Z", false, 26, {26, 44, kShiftCtrl}},
      {"PgUp", true, KEY_PPAGE, {0, 73, kShiftExtended}},
      {"PgDn", true, KEY_NPAGE, {0, 81, kShiftExtended}},
      {"keypad PgUp", true, KEY_A3, {0, 73, 0}},
      {"keypad PgDn", true, KEY_C3, {0, 81, 0}},
      {"Up", true, KEY_UP, {0, 72, kShiftExtended}},
      {"Down", true, KEY_DOWN, {0, 80, kShiftExtended}},
      {"Left", true, KEY_LEFT, {0, 75, kShiftExtended}},
      {"Right", true, KEY_RIGHT, {0, 77, kShiftExtended}},
      {"Home", true, KEY_HOME, {0, 71, kShiftExtended}},
      {"End", true, KEY_END, {0, 79, kShiftExtended}},
      {"Insert", true, KEY_IC, {0, 82, kShiftExtended}},
      {"Delete", true, KEY_DC, {0, 83, kShiftExtended}},
      {"Shift-PgDn", true, KEY_SNEXT, {0, 81, kShiftExtended | kShiftLeft}},
      {"Shift-Tab", true, KEY_BTAB, {0, 15, kShiftLeft}},
      {"F1", true, static_cast<uint32_t>(KEY_F(1)), {0, 59, 0}},
      {"F10", true, static_cast<uint32_t>(KEY_F(10)), {0, 68, 0}},
      {"F11", true, static_cast<uint32_t>(KEY_F(11)), {0, 133, 0}},
      {"F12", true, static_cast<uint32_t>(KEY_F(12)), {0, 134, 0}},
      {"Shift-F1", true, static_cast<uint32_t>(KEY_F(13)), {0, 84, kShiftLeft}},
      {"Ctrl-F10", true, static_cast<uint32_t>(KEY_F(34)), {0, 103, kShiftCtrl}},
      {"e acute", false, 0x00E9, {0x82, 0, 0}},
      {"double line", false, 0x2550, {205, 0, 0}},
  };
  for (const KeyCase& c : cases) {
    const auto got = decode_key(c.key_code, c.value);
    // Stops the test at the first input that gives nothing, since the lines below read through the
    // optional.
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(got->ch, c.want.ch) << c.what;
    EXPECT_EQ(got->scan, c.want.scan) << c.what;
    EXPECT_EQ(got->shift, c.want.shift) << c.what;
  }
}

TEST(KeyDecoding, InputWithoutAPcKeyGivesNothing) {
  // Both are real curses codes, but they match no case of the switch and lie outside F1 to F36.
  EXPECT_FALSE(decode_key(true, KEY_RESIZE));
  EXPECT_FALSE(decode_key(true, KEY_MOUSE));
  EXPECT_FALSE(decode_key(false, 0x85));  // a C1 control
}

TEST(KeyDecoding, ACharacterThePcLacksIsOneReplacementAndKeepsItsCharacter) {
  for (uint32_t c : {0x20ACu, 0x4E2Du, 0x010Du}) {  // €, a CJK character, č
    const auto k = decode_key(false, c);
    ASSERT_TRUE(k) << c;
    // A "?" that was typed has scan code 53, so scan code 0 marks the replacement, and the Unicode
    // field still holds what was typed.
    EXPECT_EQ(k->ch, '?') << c;
    EXPECT_EQ(k->scan, 0) << c;
    EXPECT_EQ(k->unicode, c) << c;
  }
  // Here the PC's character set has the letter, so the byte is its own code and not "?", with the
  // code point kept as well.
  const auto e = decode_key(false, 0x00E9);  // é: the PC's byte 0x82, and the character
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ch, 0x82);
  EXPECT_EQ(e->unicode, 0x00E9u);
}

TEST(KeyDecoding, CapitalsShareTheScanCodeButNotTheShiftState) {
  // A trapped lower-case key (shift byte 0) must not catch its capital.
  for (char c = 'a'; c <= 'z'; ++c) {
    const auto lower = decode_key(false, static_cast<uint32_t>(c));
    // Moves the letter to the same place among the capitals: "s" is 115 - 97 + 65 = 83, "S".
    const auto upper = decode_key(false, static_cast<uint32_t>(c - 'a' + 'A'));
    ASSERT_TRUE(lower && upper) << c;
    EXPECT_EQ(lower->ch, c);
    EXPECT_EQ(upper->ch, c - 'a' + 'A');
    // Without this check, two missing scan codes of 0 would pass as equal in the next one.
    EXPECT_NE(lower->scan, 0) << c;
    EXPECT_EQ(lower->scan, upper->scan) << c;
    EXPECT_EQ(lower->shift, 0) << c;
    EXPECT_NE(upper->shift, 0) << c;
  }
}

TEST(KeyDecoding, EveryPrintableCharacterKeepsItsCode) {
  // Stops at 126, because 127 is the DEL byte and decodes to backspace, code 8.
  for (uint32_t c = 32; c < 127; ++c) {
    const auto k = decode_key(false, c);
    ASSERT_TRUE(k) << c;
    EXPECT_EQ(k->ch, static_cast<int>(c));
    EXPECT_GT(k->scan, 0) << c;
    // The extended mark belongs to the grey cursor keys; a printable character must not carry it,
    // or a match on the shift state would miss.
    EXPECT_EQ(k->shift & kShiftExtended, 0) << c;
  }
}

}  // namespace
}  // namespace korvel
