// What a run's records need of the host beyond the PC's clock of day: the
// local date with its UTC offset, and an id for a new run.
#pragma once

#include <string>

namespace korvel {

struct RecordHost {
  virtual ~RecordHost() = default;
  /// Local date and time now, ISO 8601 with the UTC offset: 2026-12-24T01:02:03+01:00.
  virtual std::string local_date_time() = 0;
  /// A new run's id: 16 hex digits, not shared by any other run of any machine.
  virtual std::string new_run_id() = 0;
};

}  // namespace korvel
