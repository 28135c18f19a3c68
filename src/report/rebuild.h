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
#include "report/on_air.h"
#include "report/report_machine.h"

namespace korvel {

struct Selection {
  std::optional<int64_t> since;  ///< seconds since 1970 UTC, inclusive
  std::optional<int64_t> until;
  std::optional<int> run;
};

/// A save record selected: the file a key wrote during the scan.
struct SelectedSave {
  int number = 0;      ///< 1, 2, ... over the selection, as --save counts
  std::string action;  ///< S, W, F or Y
  std::string file;    ///< the name typed; "" in older journals
  JournalTime when;
  int32_t pass = 0;
};

/// What the selection holds of one run.
struct RunInSelection {
  JournalTime first;        ///< its first selected record
  JournalTime last;         ///< and its last
  bool from_start = false;  ///< its run record is selected
  int32_t first_pass = 0;   ///< the lowest pass a selected record names (0: none)
  int32_t max_pass = 0;     ///< and the highest
  long hits = 0;
  OnAir on_air;  ///< of its selected holds
  std::vector<SelectedSave> saves;
  /// The passes that took place in the selected time: from its start (or the
  /// first pass named) to the highest pass named.
  int32_t passes_in_window() const;
};

/// What the selection keeps of the journals.
struct Selected {
  std::vector<const JournalRun*> runs;   ///< runs with at least one selected record
  std::vector<JournalHit> hits;          ///< and holds, in journal order; by select_records
  long hit_count = 0;                    ///< hits selected
  std::string start_time;                ///< "hh:mm:ss": the first run's start (or --since)
  std::string end_time;                  ///< "hh:mm:ss" of the last selected record
  int32_t passes = 0;                    ///< passes of the selected runs up to their last record
  std::string mode;                      ///< the first run's mode
  std::vector<RunInSelection> run_info;  ///< what is selected of each of `runs`
  long records = 0;                      ///< records selected, of any kind
  int saves = 0;                         ///< save records selected
  /// The passes in the selected time, added up over the runs.
  int64_t passes_in_window() const;
  /// Whether the selected runs scanned different plans.
  bool plans_differ() const;
};

/// Takes the selected hits one at a time, in journal order, with the mode the files take.
struct SelectedHits {
  virtual ~SelectedHits() = default;
  virtual void hit(const JournalHit& h, const std::string& mode) = 0;
  /// A selected hold record (a held hit's reading or its end), in journal order.
  virtual void hold(const JournalHit& h, const std::string& mode) {
    (void)h;
    (void)mode;
  }
  /// Whether hits(d) takes the block `d` as hit() would take each of its hits.
  virtual bool takes_digest(const HitDigest& d) const {
    (void)d;
    return false;
  }
  virtual void hits(const HitDigest& d) { (void)d; }
  /// A selected clip record, or a record of a clip lost.
  virtual void clip(const JournalClip& c) { (void)c; }
  /// Every selected record of a run (the picture counts passes from them).
  virtual void moment(const JournalRun& run, const JournalMoment& m) {
    (void)run;
    (void)m;
  }
};

/// The selection, made record by record as the journals are read.
class Selector : public JournalVisitor {
 public:
  /// With `save`, up to and with the save-th save record of the selection and
  /// nothing after it: the journal as it stood right after that save.
  Selector(const Selection& selection, std::vector<SelectedHits*> takers,
           std::optional<int> save = std::nullopt);
  void moment(const JournalRun& run, const JournalMoment& m) override;
  void hit(const JournalRun& run, const JournalHit& h) override;
  void save(const JournalRun& run, const JournalMoment& m, const std::string& action,
            const std::string& file) override;
  void clip(const JournalRun& run, const JournalMoment& m, const JournalClip& c) override;
  bool hits(const JournalRun& run, const HitDigest& d) override;
  /// What was selected of `journals`, the runs of the reading.
  Selected selected(const Journals& journals) const { return selected(journals.runs); }
  /// What was selected of `runs`, numbered 1, 2, ... in this order.
  Selected selected(const std::vector<JournalRun>& runs) const;

 private:
  /// What the selection needs of each run: bounded by the runs, not the hits.
  struct RunSeen {
    bool any = false;  ///< a record in the selected time
    RunInSelection in;
  };
  bool wanted(const JournalRun& run, int64_t utc) const;

  Selection selection_;
  std::vector<SelectedHits*> takers_;
  std::optional<int> save_;
  std::vector<RunSeen> runs_;  ///< by run number - 1
  std::string mode_;           ///< the mode of the first selected hit's run
  long hits_ = 0;
  long records_ = 0;
  int saves_ = 0;
  bool past_save_ = false;  ///< the save asked for is taken: nothing after it is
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
  /// A hold's reading or end joins its row as the scan's hold does: no hit more.
  void hold(const JournalHit& h, const std::string& mode) override;
  /// Only every frequency's row (`all`) adds up a block whole, and one without
  /// holds: a hold's readings are merged a hit at a time, by hit().
  bool takes_digest(const HitDigest& d) const override;
  void hits(const HitDigest& d) override;
  std::vector<LogRow> rows() const;

 private:
  bool all_;
  float max_page_ = 7;
  std::map<float, LogRow> unlimited_;
};

/// The same from the hit and hold records kept in `selected`.
std::vector<LogRow> rebuild_log(const Selected& selected, bool all, ReportMachine& machine);

/// Writes the file of `action` ('S', 'W', 'F' or 'Y') as the key writes it.
/// Writes it to `path` on the disk of `machine`. Returns "" or what went wrong ("Disk full").
std::string write_result_file(const Selected& selected, const std::vector<LogRow>& log, char action,
                              const std::string& path, ReportMachine& machine);

}  // namespace korvel
