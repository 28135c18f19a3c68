/*
 * Checks the key presses built by the PC keyboard table: character code, scan code and shift state
 * for cursor, keypad, function and character keys. The first two tests pass rows of actual and
 * expected presses to one helper; the last compares the two characters of each key with each
 * other.
 */
#include "platform/pc_keyboard.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct PressCase {
  const char* what;
  KeyPress got;
  KeyPress want;
};

// Compares three fields and leaves out `unicode`. EXPECT lets the remaining rows run after a
// mismatch, and the label tells which press failed.
void expect_presses(const std::initializer_list<PressCase>& cases) {
  for (const PressCase& c : cases) {
    EXPECT_EQ(c.got.ch, c.want.ch) << c.what;
    EXPECT_EQ(c.got.scan, c.want.scan) << c.what;
    EXPECT_EQ(c.got.shift, c.want.shift) << c.what;
  }
}

TEST(PcKeyboard, CursorBlockAndKeypadAreDifferentKeys) {
  using enum CursorKey;
  constexpr int kExt = kShiftExtended;
  expect_presses({
      {"PgDn", cursor_key(page_down), {0, 81, kExt}},
      {"keypad PgDn", keypad_key(page_down), {0, 81, 0}},
      {"PgUp", cursor_key(page_up), {0, 73, kExt}},
      {"keypad PgUp", keypad_key(page_up), {0, 73, 0}},
      {"keypad 5", keypad_key(centre), {0, 76, 0}},
      {"Shift-Up", cursor_key(up, kModShift), {0, 72, kExt | kShiftLeft}},
      // With Ctrl or Alt the PC gives scan codes of their own.
      {"Ctrl-Left", cursor_key(left, kModCtrl), {0, 115, kExt | kShiftCtrl}},
      {"Ctrl-PgDn", cursor_key(page_down, kModCtrl), {0, 118, kExt | kShiftCtrl}},
      {"Ctrl-PgUp", cursor_key(page_up, kModCtrl), {0, 132, kExt | kShiftCtrl}},
      {"Alt-Home", cursor_key(home, kModAlt), {0, 151, kExt | kShiftAlt}},
      {"Ctrl-Shift-Del",
       cursor_key(del, kModCtrl | kModShift),
       {0, 147, kExt | kShiftCtrl | kShiftLeft}},
  });
}

// The scan code is the form's base plus the key's offset: Ctrl-F5 is 94 + 5 - 1 = 98, while
// Alt-F12 uses the second table, 139 + 12 - 11 = 140.
TEST(PcKeyboard, FunctionKeysInTheirFourForms) {
  expect_presses({
      {"F1", function_key(1), {0, 59, 0}},
      {"F10", function_key(10), {0, 68, 0}},
      {"F11", function_key(11), {0, 133, 0}},
      {"F12", function_key(12), {0, 134, 0}},
      {"Shift-F1", function_key(1, kModShift), {0, 84, kShiftLeft}},
      {"Shift-F12", function_key(12, kModShift), {0, 136, kShiftLeft}},
      {"Ctrl-F5", function_key(5, kModCtrl), {0, 98, kShiftCtrl}},
      {"Alt-F5", function_key(5, kModAlt), {0, 108, kShiftAlt}},
      {"Alt-F12", function_key(12, kModAlt), {0, 140, kShiftAlt}},
  });
}

TEST(PcKeyboard, ACapitalOrAShiftedSymbolIsTypedWithShift) {
  for (const char* pair : {"aA", "sS", "zZ", "1!", "2@", "/?", ";:", "`~", "\\|", "=+"}) {
    const auto plain = character_key(static_cast<unsigned char>(pair[0]));
    const auto shifted = character_key(static_cast<unsigned char>(pair[1]));
    // Both optionals must hold a press before they are dereferenced below, so this has to be an
    // ASSERT.
    ASSERT_TRUE(plain && shifted) << pair;
    EXPECT_EQ(plain->scan, shifted->scan) << pair;
    EXPECT_EQ(plain->shift, 0) << pair;
    EXPECT_EQ(shifted->shift, kShiftLeft) << pair;
  }
}

}  // namespace
}  // namespace korvel
