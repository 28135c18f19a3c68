#include "program/run_setup.h"

#include "observe/observers.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace korvel {

void begin_run(const RunSetup& setup) {
  clear_observers();
  for (ScanObserver* output : setup.outputs) add_observer(*output);
  steering() = setup.steering;
  // A command from the broker ends the wait the scan is in.
  if (setup.steering.commands != nullptr) {
    Machine* m = &machine();
    setup.steering.commands->set_scan_waker([m] { m->wake(); });
  }
}

void end_run() {
  if (steering().commands != nullptr) steering().commands->set_scan_waker(nullptr);
  clear_observers();
  steering() = Steering{};
}

}  // namespace korvel
