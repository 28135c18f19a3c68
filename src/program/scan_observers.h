// Who follows the scan: the one place where observers are chosen for a run.
#pragma once

#include "platform/machine.h"

namespace korvel {

/// Forgets the last run's observers and adds this run's from what the machine
/// was given: the journal when it has a journal file.
void register_observers(Machine& machine);

}  // namespace korvel
