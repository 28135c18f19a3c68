// The broker's commands in the scan (the control setting): one is taken in
// each key window, after the keys, and acts where a key would: `skip` as `n`
// in a hold, `lockout` as `l` (or on a frequency of the plan), `pause` and
// `resume`, `hold` a frequency of the plan until `resume` or `skip`. Each is
// answered and told to the observers, done or refused. Without the setting
// nothing here runs.
#pragma once

#include <string>

#include "control/state.h"

namespace korvel {

/// Where the key window is that takes a command.
struct CommandWindow {
  bool holding = false;  ///< in a hold (the hold setting): `n` and `l` end it
  float frequency = 0;   ///< the frequency tuned (kHz)
  bool any_hit = false;
  float latest_hit = 0;  ///< what `l` locks out outside a hold
  bool steps = true;     ///< false: no frequency to step through (pause and hold refused)
};

/// Forgets any pause or hold and takes the run's plan (scan start).
void start_remote_steering(const FrequencyTable& F, float count);
/// True when a command waits: a pause of the key window ends for it.
bool remote_command_waiting();
/// Takes and carries out the oldest waiting command, if any (after the key window's keys).
void take_remote_command(const CommandWindow& window, float top_page);
/// True while the broker paused the scan; row 24 shows by whom.
bool remote_paused();
/// Row 24 while paused (38 characters).
std::string remote_paused_line();
/// The frequency held by the broker, stepped alone until resume or skip.
bool remote_held(float& khz);

}  // namespace korvel
