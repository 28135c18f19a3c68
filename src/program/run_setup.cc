#include "program/run_setup.h"

#include "observe/observers.h"

namespace korvel {

void begin_run(const RunSetup& setup) {
  clear_observers();
  for (ScanObserver* output : setup.outputs) add_observer(*output);
  steering() = setup.steering;
}

void end_run() {
  clear_observers();
  steering() = Steering{};
}

}  // namespace korvel
