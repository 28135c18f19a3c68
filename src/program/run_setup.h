// What a run has beyond the PC: the outputs that follow it (the journal file,
// a broker, ...; program/main.cc opens them from their table) and how the
// operator steers it. A run without them is the plain scan.
#pragma once

#include <vector>

#include "observe/scan_observer.h"
#include "scan/steering.h"

namespace korvel {

struct RunSetup {
  std::vector<ScanObserver*> outputs;  ///< told of the run in this order; kept by the caller
  Steering steering;
};

/// The one place where a run's observers are chosen: forgets any observers and
/// adds the outputs of `setup` in their order, and sets the run's steering.
void begin_run(const RunSetup& setup);
/// Forgets the observers and the steering: they may hold what the caller lent the run.
void end_run();

}  // namespace korvel
