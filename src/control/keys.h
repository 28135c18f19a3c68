// The operator's ten trapped keys and their handlers.
#pragma once

#include <span>
#include <string>

namespace korvel {

inline constexpr int kKeyEsc = 15;
inline constexpr int kKeyS = 16;
inline constexpr int kKeyW = 17;
inline constexpr int kKeyP = 18;
inline constexpr int kKeyPgDnPad = 19;
inline constexpr int kKeyPgDn = 20;
inline constexpr int kKeyPgUpPad = 21;
inline constexpr int kKeyPgUp = 22;
inline constexpr int kKeyF = 23;
inline constexpr int kKeyY = 24;

/// One trapped key: its platform key number, the shift-state byte and scan code
/// that define it, and for an output key the KeyCommand it sets and the action
/// letter that the scan engine passes to the scan log for that command.
struct TrappedKeyDefinition {
  int key;
  int shift_byte;
  int scan_code;
  int command;  ///< 1..5 for an output key, 0 for ESC and the page keys
  char letter;  ///< "S", "W", "P", "F", "Y"; 0 for the others
  void (*handler)();
};

/// The ten keys in the order of definition.
std::span<const TrappedKeyDefinition> trapped_keys();
/// The action letter of a KeyCommand, or "" for 0 (no command).
std::string key_command_action(float command);

/// Defines the ten keys in table order and attaches their handlers; all disabled.
void define_trapped_keys();
/// ESC: CAT off with its CR, close everything, end. The screen is left as it is.
[[noreturn]] void quit();
void next_page();
void previous_page();
/// Enables keys 15..24 one after the other, a statement boundary after each.
void open_key_window();
/// Holds keys 15..24 one after the other.
void close_key_window();

}  // namespace korvel
