// The two keys that steer the scan, live only when the operator asked for
// them: `l` locks a frequency out (the lockout setting), `n` ends a hold (the
// hold setting). They come after the ten keys in the key window's order.
#pragma once

namespace korvel {

inline constexpr int kKeyL = 25;
inline constexpr int kKeyN = 26;

/// Set by the handlers during a key window; the scan engine acts after it.
struct SteeringPresses {
  bool lock_out = false;  ///< `l`
  bool next = false;      ///< `n`
};
extern SteeringPresses steering_presses;

/// Defines `l` (when `lockout`) and `n` (when `hold`) with their handlers, all
/// disabled; undefined keys stay ordinary keys. Forgets the presses.
void define_steering_keys(bool lockout, bool hold);
/// Enables (holds) the defined steering keys in key order, as the key window
/// does the ten.
void open_steering_keys();
void close_steering_keys();
/// Disables the defined steering keys, so that `l` and `n` typed into a prompt
/// reach it as letters; the next key window enables them again.
void disable_steering_keys();

/// A pause that ends as soon as `l` or `n` is pressed in it, or `ends` (when
/// given) says so: a command from the broker waits.
void steering_pause(float ms, bool (*ends)() = nullptr);

}  // namespace korvel
