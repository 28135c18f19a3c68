#include "program/scan_observers.h"

#include <memory>

#include "journal/journal.h"
#include "observe/observers.h"

namespace korvel {

void register_observers(Machine& machine) {
  clear_observers();
  const Journal* file = nullptr;
  if (JournalSink* sink = machine.journal()) {
    auto journal = std::make_unique<Journal>(*sink);
    file = journal.get();
    add_observer(std::move(journal));
  }
  // The broker's records name the same run as the file's.
  if (JournalSink* sink = machine.publisher()) add_observer(std::make_unique<Journal>(*sink, file));
}

}  // namespace korvel
