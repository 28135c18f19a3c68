// The scan log rebuilt from the hits of a journal, by the scan's own log rules,
// and the S, W, F and Y files written from it by the keys' own routines.
//
// The selection works as the journals are read: a Selector hands each
// selected hit to the outputs that gather what they need of it, so nothing
// keeps every hit unless an output must (the picture's marks).
#pragma once

#include <cstdint>
#include <map>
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
  std::vector<JournalHit> hits;         ///< in journal order; by select_records only
  long hit_count = 0;                   ///< hits selected
  std::string start_time;               ///< "hh:mm:ss": the first run's start (or --since)
  std::string end_time;                 ///< "hh:mm:ss" of the last selected record
  int32_t passes = 0;                   ///< passes of the selected runs up to their last record
  std::string mode;                     ///< the first run's mode
};

/// Takes the selected hits one at a time, in journal order, with the mode the files take.
struct SelectedHits {
  virtual ~SelectedHits() = default;
  virtual void hit(const JournalHit& h, const std::string& mode) = 0;
};

/// The selection, made record by record as the journals are read.
class Selector : public JournalVisitor {
 public:
  Selector(const Selection& selection, std::vector<SelectedHits*> takers);
  void moment(const JournalRun& run, const JournalMoment& m) override;
  void hit(const JournalRun& run, const JournalHit& h) override;
  /// What was selected of `journals`, the runs of the reading.
  Selected selected(const Journals& journals) const;

 private:
  /// What the selection needs of each run: bounded by the runs, not the hits.
  struct RunSeen {
    bool any = false;      ///< a record in the selected time
    JournalTime first;     ///< its first such record
    JournalTime last;      ///< and its last
    int32_t max_pass = 0;  ///< the highest pass such a record names
  };
  bool wanted(const JournalRun& run, int64_t utc) const;

  Selection selection_;
  std::vector<SelectedHits*> takers_;
  std::vector<RunSeen> runs_;  ///< by run number - 1
  std::string mode_;           ///< the mode of the first selected hit's run
  long hits_ = 0;
};

/// The selection of journals read whole (the hits kept in `Selected::hits`).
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
/// above 32767 show as 32767). Fed one hit at a time; holds a row per frequency.
class LogRebuild : public SelectedHits {
 public:
  LogRebuild(bool all, ReportMachine& machine);
  void hit(const JournalHit& h, const std::string& mode) override;
  std::vector<LogRow> rows() const;

 private:
  bool all_;
  float max_page_ = 7;
  std::map<float, LogRow> unlimited_;
};

/// The same from hits kept in `selected`.
std::vector<LogRow> rebuild_log(const Selected& selected, bool all, ReportMachine& machine);

/// Writes the file of `action` ('S', 'W', 'F' or 'Y') as the key writes it.
/// Writes it to `path` on the disk of `machine`. Returns "" or what went wrong ("Disk full").
std::string write_result_file(const Selected& selected, const std::vector<LogRow>& log, char action,
                              const std::string& path, ReportMachine& machine);

}  // namespace korvel
