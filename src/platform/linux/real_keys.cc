#include "platform/linux/real_keys.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <array>

#include "platform/linux/real_cp437.h"

namespace korvel {
namespace {

struct AsciiKey {
  uint8_t scan = 0;
  bool shifted = false;
};

// Scan codes of the printable ASCII characters on the US keyboard, 32..126.
constexpr std::array<AsciiKey, 95> make_ascii_table() {
  std::array<AsciiKey, 95> t{};
  auto set = [&t](char c, uint8_t scan, bool shifted) {
    t[static_cast<uint8_t>(c) - 32] = {scan, shifted};
  };
  const char* row1 = "1234567890-=";
  const char* row1_shift = "!@#$%^&*()_+";
  for (int i = 0; i < 12; ++i) {
    set(row1[i], static_cast<uint8_t>(2 + i), false);
    set(row1_shift[i], static_cast<uint8_t>(2 + i), true);
  }
  const char* row2 = "qwertyuiop[]";
  const char* row2_shift = "QWERTYUIOP{}";
  for (int i = 0; i < 12; ++i) {
    set(row2[i], static_cast<uint8_t>(16 + i), false);
    set(row2_shift[i], static_cast<uint8_t>(16 + i), true);
  }
  const char* row3 = "asdfghjkl;'`";
  const char* row3_shift = "ASDFGHJKL:\"~";
  for (int i = 0; i < 12; ++i) {
    set(row3[i], static_cast<uint8_t>(30 + i), false);
    set(row3_shift[i], static_cast<uint8_t>(30 + i), true);
  }
  set('\\', 43, false);
  set('|', 43, true);
  const char* row4 = "zxcvbnm,./";
  const char* row4_shift = "ZXCVBNM<>?";
  for (int i = 0; i < 10; ++i) {
    set(row4[i], static_cast<uint8_t>(44 + i), false);
    set(row4_shift[i], static_cast<uint8_t>(44 + i), true);
  }
  set(' ', 57, false);
  return t;
}

constexpr std::array<AsciiKey, 95> kAscii = make_ascii_table();

KeyPress press(int ch, int scan, int shift) {
  return KeyPress{ch, scan, shift};
}

// Scan code of the letter whose Ctrl form is control code c (1..26).
int ctrl_letter_scan(uint32_t c) {
  return kAscii['a' + c - 1 - 32].scan;
}

std::optional<KeyPress> decode_character(uint32_t c) {
  switch (c) {
    case 27:
      return press(27, 1, 0);
    case '\n':
    case '\r':
      return press(13, 28, 0);
    case 8:
    case 127:
      return press(8, 14, 0);
    case '\t':
      return press(9, 15, 0);
    case 0:  // Ctrl-2 / Ctrl-space
      return press(0, 3, kShiftCtrl);
    case 28:
      return press(28, 43, kShiftCtrl);
    case 29:
      return press(29, 27, kShiftCtrl);
    case 30:
      return press(30, 7, kShiftCtrl | kShiftLeft);
    case 31:
      return press(31, 12, kShiftCtrl | kShiftLeft);
    default:
      break;
  }
  if (c >= 1 && c <= 26) return press(static_cast<int>(c), ctrl_letter_scan(c), kShiftCtrl);
  if (c >= 32 && c <= 126) {
    const AsciiKey k = kAscii[c - 32];
    return press(static_cast<int>(c), k.scan, k.shifted ? kShiftLeft : 0);
  }
  // Beyond ASCII: the PC byte of the character, typed as with Alt and the keypad.
  const int b = unicode_to_cp437(c);
  if (b >= 128) return press(b, 0, 0);
  return std::nullopt;
}

std::optional<KeyPress> decode_key_code(uint32_t k) {
  constexpr int kExt = kShiftExtended;
  constexpr int kExtShift = kShiftExtended | kShiftLeft;
  switch (k) {
    case KEY_UP:
      return press(0, 72, kExt);
    case KEY_DOWN:
      return press(0, 80, kExt);
    case KEY_LEFT:
      return press(0, 75, kExt);
    case KEY_RIGHT:
      return press(0, 77, kExt);
    case KEY_HOME:
      return press(0, 71, kExt);
    case KEY_END:
      return press(0, 79, kExt);
    case KEY_PPAGE:
      return press(0, 73, kExt);
    case KEY_NPAGE:
      return press(0, 81, kExt);
    case KEY_IC:
      return press(0, 82, kExt);
    case KEY_DC:
      return press(0, 83, kExt);
    case KEY_SR:
      return press(0, 72, kExtShift);
    case KEY_SF:
      return press(0, 80, kExtShift);
    case KEY_SLEFT:
      return press(0, 75, kExtShift);
    case KEY_SRIGHT:
      return press(0, 77, kExtShift);
    case KEY_SHOME:
      return press(0, 71, kExtShift);
    case KEY_SEND:
      return press(0, 79, kExtShift);
    case KEY_SPREVIOUS:
      return press(0, 73, kExtShift);
    case KEY_SNEXT:
      return press(0, 81, kExtShift);
    case KEY_SIC:
      return press(0, 82, kExtShift);
    case KEY_SDC:
      return press(0, 83, kExtShift);
    // The numeric keypad with Num Lock off: the same scan codes, no extended bit.
    case KEY_A1:
      return press(0, 71, 0);
    case KEY_A3:
      return press(0, 73, 0);
    case KEY_B2:
      return press(0, 76, 0);
    case KEY_C1:
      return press(0, 79, 0);
    case KEY_C3:
      return press(0, 81, 0);
    case KEY_BACKSPACE:
      return press(8, 14, 0);
    case KEY_ENTER:
      return press(13, 28, 0);
    case KEY_BTAB:
      return press(0, 15, kShiftLeft);
    default:
      break;
  }
  // F1..F12, then (as xterm numbers them) Shift-F1..F12 and Ctrl-F1..F12.
  if (k >= static_cast<uint32_t>(KEY_F(1)) && k <= static_cast<uint32_t>(KEY_F(36))) {
    const int n = static_cast<int>(k - KEY_F(0));
    const int group = (n - 1) / 12;  // 0 plain, 1 Shift, 2 Ctrl
    const int f = (n - 1) % 12 + 1;
    static constexpr int kBase[3] = {59, 84, 94};
    static constexpr int kHigh[3] = {133, 135, 137};
    static constexpr int kShift[3] = {0, kShiftLeft, kShiftCtrl};
    const int scan = f <= 10 ? kBase[group] + f - 1 : kHigh[group] + f - 11;
    return press(0, scan, kShift[group]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyPress> decode_alt_key(uint32_t c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c <= 'z') return press(0, kAscii[c - 32].scan, kShiftAlt);
  // Alt with 1..9, 0, -, = gives scan codes 120..131 on the PC.
  static constexpr char kTopRow[] = "1234567890-=";
  for (int i = 0; i < 12; ++i) {
    if (c == static_cast<uint32_t>(kTopRow[i])) return press(0, 120 + i, kShiftAlt);
  }
  return std::nullopt;
}

std::optional<KeyPress> decode_key(bool key_code, uint32_t value) {
  return key_code ? decode_key_code(value) : decode_character(value);
}

}  // namespace korvel
