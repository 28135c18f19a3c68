// The operator's ten trapped keys and their handlers.
#pragma once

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
