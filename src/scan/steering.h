// How the operator steers this run beyond its plan: the lockout file (the
// lockout setting, the `l` key), the hold (the hold setting, the `n` key,
// the hold_max setting), the priority channels (priority, priority_every),
// the names of frequencies (the names setting) and the commands from the
// broker (the control setting).
// None is set unless asked for; run_program sets them for its run.
#pragma once

#include <vector>

#include "control/remote_commands.h"
#include "plan/channel_names.h"
#include "platform/lockout_sink.h"

namespace korvel {

struct Steering {
  LockoutSink* lockout = nullptr;       ///< nullptr: nothing locked out, `l` ignored
  double hold_seconds = 0;              ///< the hold's resume delay; 0: no hold, `n` ignored
  double hold_max_seconds = 0;          ///< the longest hold; 0: as long as the squelch opens
  std::vector<float> priority_khz;      ///< looked at in this order; empty: no look
  double priority_every_seconds = 2;    ///< the period of the looks
  const ChannelNames* names = nullptr;  ///< the names setting's; nullptr: hits have no names
  CommandQueue* commands = nullptr;     ///< the broker's commands (control); nullptr: none taken
};

/// The steering of the run under way.
Steering& steering();

}  // namespace korvel
