// The machine the program runs on, and its power-on state.
#pragma once

#include "platform/machine.h"

namespace korvel {

/// The machine in use; set once by the entry point or by a test.
Machine& machine();

/// Makes `m` the machine and puts the whole platform in its power-on state:
/// screen, keyboard, channels, error slot and last_error.
void power_on(Machine& m);

}  // namespace korvel
