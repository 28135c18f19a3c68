// Escape sequences from the terminal turned into PC key presses, for the keys
// that the terminal's description does not know.
//
// curses decodes the sequences that terminfo lists; anything else reaches us as
// ESC followed by its characters. Such a sequence is read by its grammar: CSI
// (ESC [ parameters, intermediates, final byte), SS3 (ESC O final byte) and the
// Linux console's ESC [ [ letter. The usual forms of xterm, vt100/vt220, the
// Linux console and screen/tmux are known keys; a complete sequence that names
// no key is one press without a character code. ESC followed by a printable
// character is that character with Alt, and ESC followed by a sequence (one
// that curses decoded too) is Alt with its key, as PuTTY and rxvt send Alt.
// Only an ESC that nothing of a sequence follows is the ESC key. Pure: no curses, no clock; the
// reader says when the input has paused.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/machine.h"

namespace korvel {

class EscapeDecoder {
 public:
  /// One character (a code point) as the terminal sent it.
  void character(char32_t c, std::deque<KeyPress>& out);
  /// A key that the terminal's description decoded already; after an ESC in
  /// the same burst, Alt with that key.
  void key(const KeyPress& k, std::deque<KeyPress>& out);
  /// Nothing more is waiting: an ESC on its own is the ESC key, and a sequence
  /// cut short ends here.
  void end_of_input(std::deque<KeyPress>& out);
  /// True inside a sequence whose rest may still be on its way.
  bool in_sequence() const {
    return state_ == State::csi || state_ == State::ss3 || state_ == State::linux_f;
  }
  /// True when anything waits for more input (an ESC or a sequence).
  bool pending() const { return state_ != State::ground; }

 private:
  enum class State { ground, esc, esc_esc, csi, ss3, linux_f };
  void start_sequence(State s, bool alt);
  void finish(char32_t final_byte, std::deque<KeyPress>& out);
  void ground_character(char32_t c, std::deque<KeyPress>& out);
  State state_ = State::ground;
  bool alt_ = false;  ///< the sequence came after an extra ESC (Alt with the key)
  std::string params_;
  bool intermediates_ = false;
  bool overlong_ = false;
};

}  // namespace korvel
