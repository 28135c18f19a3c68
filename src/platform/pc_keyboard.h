// The PC keyboard: what each key delivers (character code, US scan code and
// shift-state byte). One table, used by the Linux terminal's decoder and by the
// fake machine, so that a test presses exactly what a terminal would deliver.
//
// Rules stated once here: a capital letter or a shifted symbol is typed with
// the left Shift key; a control code is its Ctrl key; a key of the separate
// cursor block carries the extended bit (128), the same key of the numeric
// keypad (Num Lock off) does not; a character beyond ASCII is its PC byte, typed
// as with Alt and the keypad (no scan code), and keeps the character itself.
#pragma once

#include <optional>

#include "platform/machine.h"

namespace korvel {

/// The keys of the cursor block, which the numeric keypad repeats with Num Lock off.
enum class CursorKey { up, down, left, right, home, end, page_up, page_down, insert, del, centre };

/// Modifier bits as terminals count them (xterm's parameter minus 1).
inline constexpr int kModShift = 1;
inline constexpr int kModAlt = 2;
inline constexpr int kModCtrl = 4;

/// The press that types character c: printable ASCII from the US layout,
/// control codes 0..31 and 127 as ESC, Enter, Backspace, Tab or a Ctrl key,
/// beyond ASCII the PC byte of the character (or '?' for one the PC lacks)
/// with the character kept in `unicode`. Nothing for the other control codes.
std::optional<KeyPress> character_key(char32_t c);
/// The key of the separate cursor block (extended), with modifiers (kMod* bits).
/// Ctrl and Alt give the PC's own scan codes for those combinations.
KeyPress cursor_key(CursorKey k, int modifiers = 0);
/// The same key on the numeric keypad with Num Lock off (no extended bit).
KeyPress keypad_key(CursorKey k);
/// F1..F12 with modifiers (kMod* bits); the PC's Shift, Ctrl and Alt forms.
KeyPress function_key(int n, int modifiers = 0);
/// Shift with Tab (the PC's back tab): no character code.
KeyPress back_tab_key();
/// Alt with a printable ASCII character (as a terminal sends it: ESC, then the
/// character): the PC's Alt press, which has no character code. A capital
/// letter is the same Alt press as its small letter.
std::optional<KeyPress> alt_key(char32_t c);
/// A complete key sequence that names no PC key: one press without a
/// character code and without a scan code, which no trapped key matches.
inline constexpr KeyPress kUnknownKey{0, 0, 0};

}  // namespace korvel
