#include "platform/linux/escape_decoder.h"

#include <optional>
#include <vector>

#include "platform/pc_keyboard.h"

namespace korvel {
namespace {

constexpr char32_t kEsc = 27;
/// Longer parameter strings are no key of any terminal; the sequence is still read to its end.
constexpr std::size_t kLongestParameters = 32;

bool parameter_byte(char32_t c) {
  return c >= 0x30 && c <= 0x3F;
}
bool intermediate_byte(char32_t c) {
  return c >= 0x20 && c <= 0x2F;
}
bool final_byte(char32_t c) {
  return c >= 0x40 && c <= 0x7E;
}

/// The numbers of a parameter string "1;5"; empty fields count as 0. Nothing
/// for a private form ("<", "=", ">", "?", ":" fields), which names no key.
std::optional<std::vector<int>> numbers(const std::string& params) {
  std::vector<int> out{0};
  for (char c : params) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      out.back() = out.back() * 10 + (c - '0');
      if (out.back() > 9999) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

/// xterm's modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8) as kMod* bits.
int modifiers(const std::vector<int>& n) {
  if (n.size() < 2 || n[1] < 2) return 0;
  const int bits = n[1] - 1;
  return (bits & (kModShift | kModAlt | kModCtrl)) | ((bits & 8) ? kModAlt : 0);
}

/// The keys that xterm, tmux and the Linux console number in "CSI n ~".
std::optional<KeyPress> tilde_key(int n, int mods) {
  using enum CursorKey;
  switch (n) {
    case 1:  // Home (vt220: Find)
    case 7:  // Home (rxvt)
      return cursor_key(home, mods);
    case 2:
      return cursor_key(insert, mods);
    case 3:
      return cursor_key(del, mods);
    case 4:  // End (vt220: Select)
    case 8:  // End (rxvt)
      return cursor_key(end, mods);
    case 5:
      return cursor_key(page_up, mods);
    case 6:
      return cursor_key(page_down, mods);
    default:
      break;
  }
  if (n >= 11 && n <= 15) return function_key(n - 10, mods);
  if (n >= 17 && n <= 21) return function_key(n - 11, mods);
  if (n == 23 || n == 24) return function_key(n - 12, mods);
  // F13..F20 of the vt220 and the Linux console: Shift with F3..F10.
  static constexpr int kShifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (n == kShifted[i]) return function_key(3 + i, mods | kModShift);
  }
  return std::nullopt;
}

/// A final letter that names a key in CSI and SS3 alike (cursor keys, F1..F4).
std::optional<KeyPress> letter_key(char32_t f, int mods) {
  using enum CursorKey;
  switch (f) {
    case 'A':
      return cursor_key(up, mods);
    case 'B':
      return cursor_key(down, mods);
    case 'C':
      return cursor_key(right, mods);
    case 'D':
      return cursor_key(left, mods);
    case 'H':
      return cursor_key(home, mods);
    case 'F':
      return cursor_key(end, mods);
    case 'E':  // the keypad's middle key (xterm "begin")
      return keypad_key(centre);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(static_cast<int>(f - 'P') + 1, mods);
    default:
      return std::nullopt;
  }
}

/// The numeric keypad in application mode (SS3 p..y, n, M and the operators),
/// as the PC's keypad gives it with Num Lock off.
std::optional<KeyPress> keypad_application_key(char32_t f) {
  using enum CursorKey;
  static constexpr CursorKey kDigits[] = {insert, end,   down, page_down, left,
                                          centre, right, home, up,        page_up};
  if (f >= 'p' && f <= 'y') return keypad_key(kDigits[f - 'p']);
  switch (f) {
    case 'n':
      return keypad_key(del);
    case 'M':
      return character_key('\r');
    case 'j':
      return character_key('*');
    case 'k':
      return character_key('+');
    case 'l':
      return character_key(',');
    case 'm':
      return character_key('-');
    case 'o':
      return character_key('/');
    case 'X':
      return character_key('=');
    default:
      return std::nullopt;
  }
}

/// The Alt form of a press without a character code that curses decoded (a
/// cursor or function key, with the modifiers it has); kUnknownKey for a key
/// the PC has no Alt form of (the keypad, Shift-Tab).
KeyPress with_alt(const KeyPress& k) {
  const auto same = [&k](const KeyPress& p) {
    return p.ch == k.ch && p.scan == k.scan && p.shift == k.shift;
  };
  for (int mods = 0; mods < 8; ++mods) {
    if (mods & kModAlt) continue;
    for (int c = 0; c <= static_cast<int>(CursorKey::del); ++c) {
      const auto key = static_cast<CursorKey>(c);
      if (same(cursor_key(key, mods))) return cursor_key(key, mods | kModAlt);
    }
    for (int n = 1; n <= 12; ++n) {
      if (same(function_key(n, mods))) return function_key(n, mods | kModAlt);
    }
  }
  return kUnknownKey;
}

}  // namespace

void EscapeDecoder::start_sequence(State s, bool alt) {
  state_ = s;
  alt_ = alt;
  params_.clear();
  intermediates_ = false;
  overlong_ = false;
}

void EscapeDecoder::finish(char32_t f, std::deque<KeyPress>& out) {
  const State was = state_;
  state_ = State::ground;
  std::optional<KeyPress> k;
  const auto n = numbers(params_);
  if (!overlong_ && !intermediates_ && n) {
    // SS3 carries the modifier alone ("ESC O 2 P"), CSI as its second number.
    std::vector<int> m = *n;
    if (was == State::ss3 && m.size() == 1) m.insert(m.begin(), 1);
    const int mods = modifiers(m) | (alt_ ? kModAlt : 0);
    if (was == State::linux_f) {
      if (f >= 'A' && f <= 'E') k = function_key(static_cast<int>(f - 'A') + 1, mods);
    } else if (was == State::ss3) {
      k = letter_key(f, mods);
      if (!k && params_.empty()) k = keypad_application_key(f);
    } else if (f == '~') {
      k = tilde_key((*n)[0], mods);
    } else if (f == 'G' && params_.empty()) {
      k = keypad_key(CursorKey::centre);  // the Linux console's keypad 5
    } else if (f == 'Z' && params_.empty()) {
      k = back_tab_key();
    } else {
      k = letter_key(f, mods);
    }
  }
  out.push_back(k ? *k : kUnknownKey);
}

void EscapeDecoder::ground_character(char32_t c, std::deque<KeyPress>& out) {
  if (c == kEsc) {
    state_ = State::esc;
    return;
  }
  if (const auto k = character_key(c)) out.push_back(*k);
}

void EscapeDecoder::character(char32_t c, std::deque<KeyPress>& out) {
  switch (state_) {
    case State::ground:
      ground_character(c, out);
      return;
    case State::esc:
      if (c == '[') return start_sequence(State::csi, false);
      if (c == 'O') return start_sequence(State::ss3, false);
      if (c == kEsc) {
        state_ = State::esc_esc;
        return;
      }
      state_ = State::ground;
      if (const auto alt = alt_key(c)) {
        out.push_back(*alt);
        return;
      }
      // ESC, then Enter or Backspace typed at once: two keys.
      out.push_back(*character_key(kEsc));
      ground_character(c, out);
      return;
    case State::esc_esc:
      if (c == '[') return start_sequence(State::csi, true);
      if (c == 'O') return start_sequence(State::ss3, true);
      out.push_back(*character_key(kEsc));
      state_ = State::esc;
      character(c, out);
      return;
    case State::linux_f:
    case State::ss3:
    case State::csi:
      break;
  }
  // Inside a sequence.
  if (state_ == State::linux_f && c >= 0x20 && c <= 0x7E) return finish(c, out);
  if (state_ == State::csi && params_.empty() && !intermediates_ && c == '[') {
    state_ = State::linux_f;
    return;
  }
  if (parameter_byte(c) && !intermediates_) {
    if (params_.size() < kLongestParameters) {
      params_ += static_cast<char>(c);
    } else {
      overlong_ = true;
    }
    return;
  }
  if (intermediate_byte(c) && state_ == State::csi) {
    intermediates_ = true;
    return;
  }
  if (final_byte(c)) return finish(c, out);
  // A control character or a character beyond ASCII cuts the sequence short.
  out.push_back(kUnknownKey);
  state_ = State::ground;
  ground_character(c, out);
}

void EscapeDecoder::key(const KeyPress& k, std::deque<KeyPress>& out) {
  // ESC, then a sequence that curses decoded, in one burst: Alt with that key.
  if ((state_ == State::esc || state_ == State::esc_esc) && k.ch == 0) {
    if (state_ == State::esc_esc) out.push_back(*character_key(kEsc));
    state_ = State::ground;
    out.push_back(with_alt(k));
    return;
  }
  end_of_input(out);
  out.push_back(k);
}

void EscapeDecoder::end_of_input(std::deque<KeyPress>& out) {
  const State was = state_;
  state_ = State::ground;
  switch (was) {
    case State::ground:
      return;
    case State::esc:
      out.push_back(*character_key(kEsc));
      return;
    case State::esc_esc:
      out.push_back(*character_key(kEsc));
      out.push_back(*character_key(kEsc));
      return;
    case State::csi:
    case State::ss3:
      // ESC [ or ESC O and nothing more: Alt with the character.
      if (params_.empty() && !intermediates_) {
        out.push_back(*alt_key(was == State::csi ? '[' : 'O'));
        return;
      }
      out.push_back(kUnknownKey);
      return;
    case State::linux_f:
      out.push_back(kUnknownKey);
      return;
  }
}

}  // namespace korvel
