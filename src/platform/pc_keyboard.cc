#include "platform/pc_keyboard.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"

namespace korvel {
namespace {

struct AsciiKey {
  uint8_t scan = 0;
  bool shifted = false;
};

// The US layout, row by row: each key's plain and shifted character.
struct KeyRow {
  const char* plain;
  const char* shifted;
  uint8_t first_scan;
};
constexpr KeyRow kRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 2},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
};
constexpr uint8_t kSpaceScan = 57;

// Scan codes of the printable ASCII characters 32..126.
constexpr std::array<AsciiKey, 95> make_ascii_table() {
  std::array<AsciiKey, 95> t{};
  for (const KeyRow& row : kRows) {
    for (int i = 0; row.plain[i] != '\0'; ++i) {
      const auto scan = static_cast<uint8_t>(row.first_scan + i);
      t[static_cast<uint8_t>(row.plain[i]) - 32] = {scan, false};
      t[static_cast<uint8_t>(row.shifted[i]) - 32] = {scan, true};
    }
  }
  t[0] = {kSpaceScan, false};
  return t;
}
constexpr std::array<AsciiKey, 95> kAscii = make_ascii_table();

constexpr int kEscScan = 1, kBackspaceScan = 14, kTabScan = 15, kEnterScan = 28;

struct CursorScans {
  int plain, ctrl, alt;
};
// Indexed by CursorKey: the PC's scan codes alone, with Ctrl and with Alt.
constexpr CursorScans kCursor[] = {
    {72, 141, 152},  // up
    {80, 145, 160},  // down
    {75, 115, 155},  // left
    {77, 116, 157},  // right
    {71, 119, 151},  // home
    {79, 117, 159},  // end
    {73, 132, 153},  // page up
    {81, 118, 161},  // page down
    {82, 146, 162},  // insert
    {83, 147, 163},  // delete
    {76, 143, 76},   // keypad 5
};

int shift_bits(int modifiers) {
  int bits = 0;
  if (modifiers & kModShift) bits |= kShiftLeft;
  if (modifiers & kModAlt) bits |= kShiftAlt;
  if (modifiers & kModCtrl) bits |= kShiftCtrl;
  return bits;
}

}  // namespace

std::optional<KeyPress> character_key(char32_t c) {
  switch (c) {
    case 27:
      return KeyPress{27, kEscScan, 0};
    case '\n':
    case '\r':
      return KeyPress{13, kEnterScan, 0};
    case 8:
    case 127:
      return KeyPress{8, kBackspaceScan, 0};
    case '\t':
      return KeyPress{9, kTabScan, 0};
    case 0:  // Ctrl-2 / Ctrl-space
      return KeyPress{0, 3, kShiftCtrl};
    case 28:
      return KeyPress{28, 43, kShiftCtrl};
    case 29:
      return KeyPress{29, 27, kShiftCtrl};
    case 30:
      return KeyPress{30, 7, kShiftCtrl | kShiftLeft};
    case 31:
      return KeyPress{31, 12, kShiftCtrl | kShiftLeft};
    default:
      break;
  }
  const int code = static_cast<int>(c);
  if (c >= 1 && c <= 26) return KeyPress{code, kAscii['a' + code - 1 - 32].scan, kShiftCtrl};
  if (c >= 32 && c <= 126) {
    const AsciiKey k = kAscii[c - 32];
    return KeyPress{code, k.scan, k.shifted ? kShiftLeft : 0};
  }
  // The C1 controls, surrogates and values past Unicode type nothing.
  if (c < 0xA0 || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return std::nullopt;
  const int b = unicode_to_cp437(c);
  // Bytes below 128 stay ASCII and control codes: a character drawn there is missing.
  return KeyPress{b >= 128 ? b : kMissingCharacter, 0, 0, c};
}

KeyPress cursor_key(CursorKey k, int modifiers) {
  const CursorScans& s = kCursor[static_cast<int>(k)];
  const int scan = (modifiers & kModAlt) ? s.alt : (modifiers & kModCtrl) ? s.ctrl : s.plain;
  return {0, scan, kShiftExtended | shift_bits(modifiers)};
}

KeyPress keypad_key(CursorKey k) {
  return {0, kCursor[static_cast<int>(k)].plain, 0};
}

KeyPress function_key(int n, int modifiers) {
  // F1..F10 alone, with Shift, Ctrl and Alt; then F11 and F12 in the same order.
  static constexpr int kLow[] = {59, 84, 94, 104};
  static constexpr int kHigh[] = {133, 135, 137, 139};
  const int form = (modifiers & kModAlt)     ? 3
                   : (modifiers & kModCtrl)  ? 2
                   : (modifiers & kModShift) ? 1
                                             : 0;
  const int scan = n <= 10 ? kLow[form] + n - 1 : kHigh[form] + n - 11;
  return {0, scan, shift_bits(modifiers)};
}

KeyPress back_tab_key() {
  return {0, kTabScan, kShiftLeft};
}

std::optional<KeyPress> alt_key(char32_t c) {
  if (c < 32 || c > 126) return std::nullopt;
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  // Alt with 1..9, 0, -, = gives scan codes 120..131 on the PC.
  static constexpr char kTopRow[] = "1234567890-=";
  for (int i = 0; i < 12; ++i) {
    if (c == static_cast<char32_t>(kTopRow[i])) return KeyPress{0, 120 + i, kShiftAlt};
  }
  const AsciiKey k = kAscii[c - 32];
  const bool letter = c >= 'a' && c <= 'z';
  return KeyPress{0, k.scan, kShiftAlt | (k.shifted && !letter ? kShiftLeft : 0)};
}

}  // namespace korvel
