/*
 * Maps what curses reports to the key press a PC keyboard would have given. Key codes go through a
 * switch for the named keys and then a range check for the function keys, while characters go
 * straight to character_key(). The press itself is built by the shared keyboard helpers, so this
 * code only picks the key and its modifier. It keeps no state.
 */
#include "platform/linux/real_keys.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include "platform/pc_keyboard.h"

namespace korvel {
namespace {

std::optional<KeyPress> decode_key_code(uint32_t k) {
  using enum CursorKey;
  switch (k) {
    case KEY_UP:
      return cursor_key(up);
    case KEY_DOWN:
      return cursor_key(down);
    case KEY_LEFT:
      return cursor_key(left);
    case KEY_RIGHT:
      return cursor_key(right);
    case KEY_HOME:
      return cursor_key(home);
    case KEY_END:
      return cursor_key(end);
    case KEY_PPAGE:
      return cursor_key(page_up);
    case KEY_NPAGE:
      return cursor_key(page_down);
    case KEY_IC:
      return cursor_key(insert);
    case KEY_DC:
      return cursor_key(del);
    // curses has no shifted names for up and down; terminals report them as scroll reverse and
    // scroll forward.
    case KEY_SR:
      return cursor_key(up, kModShift);
    case KEY_SF:
      return cursor_key(down, kModShift);
    case KEY_SLEFT:
      return cursor_key(left, kModShift);
    case KEY_SRIGHT:
      return cursor_key(right, kModShift);
    case KEY_SHOME:
      return cursor_key(home, kModShift);
    case KEY_SEND:
      return cursor_key(end, kModShift);
    case KEY_SPREVIOUS:
      return cursor_key(page_up, kModShift);
    case KEY_SNEXT:
      return cursor_key(page_down, kModShift);
    case KEY_SIC:
      return cursor_key(insert, kModShift);
    case KEY_SDC:
      return cursor_key(del, kModShift);
    // The numeric keypad with Num Lock off.
    case KEY_A1:
      // keypad_key() leaves out the extended mark that cursor_key() sets, so keypad PgUp and the
      // grey PgUp share scan code 73 but differ in the shift state.
      return keypad_key(home);
    case KEY_A3:
      return keypad_key(page_up);
    case KEY_B2:
      return keypad_key(centre);
    case KEY_C1:
      return keypad_key(end);
    case KEY_C3:
      return keypad_key(page_down);
    case KEY_BACKSPACE:
      // Goes through the character path, so that the key code and the bytes 8 and 127 end as one
      // and the same press.
      return character_key(8);
    case KEY_ENTER:
      return character_key('\r');
    case KEY_BTAB:
      return back_tab_key();
    default:
      break;
  }
  // F1..F12, then (as xterm numbers them) Shift-F1..F12 and Ctrl-F1..F12.
  if (k >= static_cast<uint32_t>(KEY_F(1)) && k <= static_cast<uint32_t>(KEY_F(36))) {
    // n runs from 1 to 36. KEY_F(13) gives (12 % 12) + 1 = 1 in group 1, Shift-F1; KEY_F(34) gives
    // (33 % 12) + 1 = 10 in group 2, Ctrl-F10.
    const int n = static_cast<int>(k - KEY_F(0));
    static constexpr int kGroup[3] = {0, kModShift, kModCtrl};
    return function_key((n - 1) % 12 + 1, kGroup[(n - 1) / 12]);
  }
  return std::nullopt;
}

}  // namespace

// The flag is needed because the two number ranges overlap: KEY_UP is 259, which is also the code
// point of a letter.
std::optional<KeyPress> decode_key(bool key_code, uint32_t value) {
  return key_code ? decode_key_code(value) : character_key(value);
}

}  // namespace korvel
