// Terminal input turned into PC key presses.
//
// curses delivers either a character (ASCII, or a wider Unicode character) or a
// KEY_* code for a function key. The program expects what the PC keyboard gave:
// the character code, the US scan code and the shift state, so that trapped keys
// match by scan code and shift byte (a capital S is not the trapped key "s").
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"

namespace korvel {

/// One press as curses reports it: `value` is a KEY_* code when `key_code` is
/// true, else a character code point. Nothing for input the PC has no key for.
std::optional<KeyPress> decode_key(bool key_code, uint32_t value);

}  // namespace korvel
