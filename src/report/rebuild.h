// The scan log rebuilt from the hits of a journal, by the scan's own log rules,
// and the S, W, F and Y files written from it by the keys' own routines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/journal_reader.h"
#include "report/report_machine.h"

namespace korvel {

struct Selection {
  std::optional<int64_t> since;  ///< seconds since 1970 UTC, inclusive
  std::optional<int64_t> until;
  std::optional<int> run;
};

/// What the selection keeps of the journals.
struct Selected {
  std::vector<const JournalRun*> runs;  ///< runs with at least one selected record
  std::vector<JournalHit> hits;         ///< in journal order
  std::string start_time;               ///< "hh:mm:ss": the first run's start (or --since)
  std::string end_time;                 ///< "hh:mm:ss" of the last selected record
  int32_t passes = 0;                   ///< passes of the selected runs up to their last record
  std::string mode;                     ///< the first run's mode
};

Selected select_records(const Journals& journals, const Selection& selection);

/// One row of a rebuilt log.
struct LogRow {
  float khz = 0;
  int hits = 0;
  int16_t smeter_min = 0;
  int16_t smeter_max = 0;
  std::string first_heard;  ///< "hh:mm"
  std::string last_heard;

  bool operator==(const LogRow&) const = default;
};

/// The log as the scan keeps it, by the scan log run on `machine`: at most 304
/// rows, hits capped at 999. With `all`, every frequency and every hit (counts
/// above 32767 show as 32767).
std::vector<LogRow> rebuild_log(const Selected& selected, bool all, ReportMachine& machine);

/// Writes the file of `action` ('S', 'W', 'F' or 'Y') as the key writes it.
/// Writes it to `path` on the disk of `machine`. Returns "" or what went wrong ("Disk full").
std::string write_result_file(const Selected& selected, const std::vector<LogRow>& log, char action,
                              const std::string& path, ReportMachine& machine);

}  // namespace korvel
