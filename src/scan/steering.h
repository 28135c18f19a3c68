// How the operator steers this run beyond its plan: the lockout file (the
// lockout setting, the `l` key) and the hold (the hold setting, the `n` key,
// the hold_max setting), the commands from the broker (the control setting).
// Neither is set unless asked for; run_program sets them for its run.
#pragma once

#include "control/remote_commands.h"
#include "platform/lockout_sink.h"

namespace korvel {

struct Steering {
  LockoutSink* lockout = nullptr;    ///< nullptr: nothing locked out, `l` ignored
  double hold_seconds = 0;           ///< the hold's resume delay; 0: no hold, `n` ignored
  double hold_max_seconds = 0;       ///< the longest hold; 0: as long as the squelch opens
  CommandQueue* commands = nullptr;  ///< the broker's commands (control); nullptr: none taken
};

/// The steering of the run under way.
Steering& steering();

}  // namespace korvel
