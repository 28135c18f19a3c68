// The keyboard stream and key trapping.
//
// Key presses come from the machine's terminal. Keys 15..26 can be trapped: each
// is defined by a shift-state byte and a scan code and is disabled, enabled or
// held. A press that matches an enabled or held key is taken out of the stream
// (one press remembered per key); every other press goes into the keyboard
// stream that inkey() reads. Handlers run only at statement boundaries, in the
// order in which presses became deliverable; a held key's press becomes
// deliverable when the key is enabled again. While a handler runs its own key is
// held.
#pragma once

#include <functional>
#include <string>

#include "platform/machine.h"

namespace korvel {

enum class KeyState { disabled, enabled, held };

inline constexpr int kFirstTrappedKey = 15;
inline constexpr int kLastTrappedKey = 26;

/// Forgets every definition, handler, remembered press and waiting key.
void reset_keyboard();

void define_key(int key, int shift_byte, int scan_code);
void set_key_handler(int key, std::function<void()> handler);
void key_enable(int key);
void key_hold(int key);
void key_disable(int key);
KeyState key_state(int key);

/// A statement boundary: shows the screen, takes waiting key presses from the
/// machine (sorting each by the key states in force now), runs the handlers of
/// deliverable presses, and takes the interrupt action when a termination
/// signal was caught.
void boundary();

/// Takes waiting key presses from the machine into the stream and the trapped
/// keys, running no handler (what a console input line does while it reads).
void collect_keys();

/// Polls the keyboard stream: "" when no key waits, one character for an
/// ordinary key, chr(0) + chr(scan) for a key without a character code.
std::string inkey();
/// Takes the next press of the keyboard stream, if any (for the input line).
bool next_stream_key(KeyPress& press);
/// Drops every key waiting in the stream.
void clear_keyboard_stream();
/// The platform's own wait after a fatal error: any press ends it, trapped or
/// not, and no key handler runs (the program is already ending).
void wait_for_any_key();

/// What a termination signal does at the next boundary. The default ends the
/// program; once CAT is on, the program sets the quit path (CAT off, end).
void set_interrupt_action(std::function<void()> action);
/// Takes the interrupt action if a signal was caught (also called by input loops).
void check_interrupt();
/// An input line that no key can ever answer (no terminal): takes the
/// interrupt action and ends the program as a failure.
[[noreturn]] void end_without_keyboard();

}  // namespace korvel
