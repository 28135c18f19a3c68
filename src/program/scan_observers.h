// Who follows the scan: the one place where observers are chosen for a run.
#pragma once

#include "platform/machine.h"

namespace korvel {

/// Forgets any observers and adds this run's from what the machine was given:
/// the journal when it has a journal file, and a second one
/// over the broker when it publishes (mqtt). run_program forgets them when the run ends.
void register_observers(Machine& machine);

}  // namespace korvel
