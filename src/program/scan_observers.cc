#include "program/scan_observers.h"

#include <memory>

#include "journal/journal.h"
#include "observe/observers.h"

namespace korvel {

void register_observers(Machine& machine) {
  clear_observers();
  if (JournalSink* sink = machine.journal()) add_observer(std::make_unique<Journal>(*sink));
}

}  // namespace korvel
