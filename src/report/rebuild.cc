/*
 * Narrows journal records to a selection, replays the selected hits into a scan log and writes a
 * result file from its rows. A Selector takes records one at a time, keeps tallies per run and
 * hands the accepted ones to its takers; moment() must come first for a run, because save() and
 * hit() index the entry it makes. select_records feeds it from journals in memory, and rebuild_log
 * replays the outcome through LogRebuild, which fills either the program's global table or a map
 * of its own. write_result_file starts the headless machine afresh and sets the program's globals
 * itself, so it needs only the selection and the rows.
 */
#include "report/rebuild.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "control/error_handlers.h"
#include "control/state.h"
#include "log/scan_log_table.h"
#include "platform/channels.h"
#include "platform/errors.h"
#include "platform/numbers.h"
#include "platform/pc.h"
#include "platform/serial_channel.h"
#include "report/report_machine.h"
#include "report/stored_hit.h"
#include "results/save_results.h"
#include "scan/scan_log.h"

namespace korvel {
namespace {

using C = JournalColumn;

bool in_time(const Selection& s, int64_t t) {
  // Both bounds are inclusive and an unset one is open: with since 100 and until 200, 100 and 200
  // are in and 201 is out.
  return (!s.since || t >= *s.since) && (!s.until || t <= *s.until);
}

/// The program's state on a fresh headless machine, its serial line open so
/// the log's S-meter look-up on a full log finds a (silent) radio.
void power_on_headless(ReportMachine& m) {
  m.restart();
  power_on(m);
  reset_program_state();
  open_serial("COM1:4800,N,8,2,CS,DS,CD");
}

/// The log stores the reading rounded, halves to even; here no reading overflows.
void store(int16_t& to, float v) {
  // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The clamp precedes the cast
  // because casting a float outside the target's range is undefined.
  to = static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0f, 32767.0f));
}

/// Keeps the selected hits (select_records).
class KeepHits : public SelectedHits {
 public:
  // Keeps a reference, so the vector must outlive this object. Hits and holds share one list in
  // order of arrival and are told apart later by their kind.
  explicit KeepHits(std::vector<JournalHit>& hits) : hits_(hits) {}
  void hit(const JournalHit& h, const std::string&) override { hits_.push_back(h); }
  void hold(const JournalHit& h, const std::string&) override { hits_.push_back(h); }

 private:
  std::vector<JournalHit>& hits_;
};

}  // namespace

Selector::Selector(const Selection& selection, std::vector<SelectedHits*> takers,
                   std::optional<int> save)
    : selection_(selection), takers_(std::move(takers)), save_(save) {}

bool Selector::wanted(const JournalRun& run, int64_t utc) const {
  return !past_save_ && (!selection_.run || run.number == *selection_.run) &&
         in_time(selection_, utc);
}

int32_t RunInSelection::passes_in_window() const {
  // A window that opens at pass 5 and reaches pass 12 holds 12 - 5 + 1 = 8 passes; from the run's
  // start, or with no numbered pass seen, the highest pass is the count.
  if (from_start || first_pass == 0) return max_pass;
  return max_pass - first_pass + 1;
}

int64_t Selected::passes_in_window() const {
  int64_t n = 0;
  for (const RunInSelection& r : run_info) n += r.passes_in_window();
  return n;
}

bool Selected::plans_differ() const {
  using Col = JournalColumn;
  for (const JournalRun* r : runs) {
    for (const Col c : {Col::start_mhz, Col::stop_mhz, Col::step_khz, Col::scan_file, Col::count,
                        Col::mode, Col::dwell_ms}) {
      if (field(r->record, c) != field(runs.front()->record, c)) return true;
    }
  }
  return false;
}

void Selector::moment(const JournalRun& run, const JournalMoment& m) {
  if (!wanted(run, m.when.utc)) return;
  // Run numbers start at 1, so the index is one less. Runs passed over get entries whose any stays
  // false, which selected() skips.
  const auto i = static_cast<std::size_t>(run.number - 1);
  if (runs_.size() <= i) runs_.resize(i + 1);
  RunSeen& seen = runs_[i];
  if (!seen.any) seen.in.first = m.when;
  // The run record is the only record that names no pass.
  if (m.pass == 0 && m.when.utc == run.started.utc && !seen.any) seen.in.from_start = true;
  // Set only after the tests above, which use it to recognise the run's first accepted record.
  seen.any = true;
  ++records_;
  seen.in.last = m.when;
  seen.in.max_pass = std::max(seen.in.max_pass, m.pass);
  if (m.pass > 0 && (seen.in.first_pass == 0 || m.pass < seen.in.first_pass)) {
    seen.in.first_pass = m.pass;
  }
  for (SelectedHits* t : takers_) t->moment(run, m);
}

void Selector::save(const JournalRun& run, const JournalMoment& m, const std::string& action,
                    const std::string& file) {
  if (!wanted(run, m.when.utc)) return;
  // Saves are numbered from 1 across runs. The one that matches save_ is still kept, and
  // past_save_ then makes wanted() turn away whatever follows it.
  ++saves_;
  runs_[static_cast<std::size_t>(run.number - 1)].in.saves.push_back(
      {saves_, action, file, m.when, m.pass});
  if (save_ && saves_ == *save_) past_save_ = true;
}

void Selector::clip(const JournalRun& run, const JournalMoment& m, const JournalClip& c) {
  if (!wanted(run, m.when.utc)) return;
  for (SelectedHits* t : takers_) t->clip(c);
}

void Selector::hit(const JournalRun& run, const JournalHit& h) {
  if (!wanted(run, h.when.utc)) return;
  RunInSelection& in = runs_[static_cast<std::size_t>(run.number - 1)].in;
  if (h.kind != HitKind::hit) {
    // Added before the early return below, so a hold whose hit lies before the selection still
    // counts towards the run's time on air.
    if (h.held_ms) in.on_air.add(*h.held_ms);
    // A hold record of a hit before the selection has no hit to join: the mode is still unknown.
    if (hits_ == 0) return;
    for (SelectedHits* t : takers_) t->hold(h, mode_);
    return;
  }
  ++in.hits;
  if (h.held_ms) in.on_air.add(*h.held_ms);
  // The files take the mode of the first run whose hits they hold.
  if (hits_ == 0) mode_ = field(run.record, C::mode);
  ++hits_;
  for (SelectedHits* t : takers_) t->hit(h, mode_);
}

Selected Selector::selected(const std::vector<JournalRun>& runs) const {
  Selected out;
  int64_t last_moment = std::numeric_limits<int64_t>::min();
  for (std::size_t i = 0; i < runs.size() && i < runs_.size(); ++i) {
    const JournalRun& run = runs[i];
    const RunSeen& seen = runs_[i];
    if (!seen.any) continue;
    if (out.runs.empty()) {
      out.mode = field(run.record, C::mode);
      out.start_time = run.started.time;
      // The scan had started before: the file starts where the selection does.
      if (selection_.since && run.started.utc < *selection_.since) {
        out.start_time = seen.in.first.time;
      }
    }
    // These point into the caller's vector, which must outlive the result and not be resized
    // meanwhile.
    out.runs.push_back(&run);
    out.run_info.push_back(seen.in);
    // Passes of many runs add up past what the files' pass count can hold: it stops there.
    out.passes = static_cast<int32_t>(std::min<int64_t>(int64_t{out.passes} + seen.in.max_pass,
                                                        std::numeric_limits<int32_t>::max()));
    // Runs may overlap, so the end is the latest last moment and not simply that of the last run;
    // on a tie the later run in the list wins.
    if (seen.in.last.utc >= last_moment) {
      last_moment = seen.in.last.utc;
      out.end_time = seen.in.last.time;
    }
  }
  if (hits_ > 0) out.mode = mode_;
  out.hit_count = hits_;
  out.records = records_;
  out.saves = saves_;
  return out;
}

Selected select_records(const Journals& journals, const Selection& selection) {
  std::vector<JournalHit> hits;
  KeepHits keep(hits);
  Selector selector(selection, {&keep});
  // The hits in the order they were read, also of runs that shared a file.
  std::vector<std::pair<const JournalRun*, const JournalHit*>> hits_read;
  for (const JournalRun& run : journals.runs) {
    // All moments go in before any hit, because Selector::hit indexes the run's entry that
    // moment() creates.
    for (const JournalMoment& m : run.moments) selector.moment(run, m);
    for (const JournalHit& h : run.hits) hits_read.emplace_back(&run, &h);
  }
  std::stable_sort(hits_read.begin(), hits_read.end(),
                   [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
  for (const auto& [run, h] : hits_read) selector.hit(*run, *h);
  Selected out = selector.selected(journals);
  out.hits = std::move(hits);
  return out;
}

LogRebuild::LogRebuild(bool all, ReportMachine& machine) : all_(all) {
  if (!all_) power_on_headless(machine);
}

void LogRebuild::hit(const JournalHit& h, const std::string& mode) {
  if (!all_) {
    if (merge_stored_hit(h.khz, h.smeter, h.when.time))
      return;  // the row is known: no search, no draw
    float f = h.khz;
    float v = h.smeter;
    std::string time = h.when.time;
    std::string action = "U";
    std::string mode_text = mode;
    scan_log(f, v, time, action, max_page_, mode_text);
    return;
  }
  // The same rules without the table's limits: a row per frequency, every hit counted.
  const std::string hhmm = h.when.time.substr(0, 5);
  // try_emplace leaves an existing row alone. A new row already counts its hit, and its two zeros
  // are only placeholders: the first reading replaces both, so 0 never stands as a false minimum
  // or maximum.
  auto [it, fresh] = unlimited_.try_emplace(h.khz, LogRow{h.khz, 1, 0, 0, hhmm, hhmm});
  LogRow& r = it->second;
  if (fresh) {
    store(r.smeter_min, h.smeter);
    store(r.smeter_max, h.smeter);
    return;
  }
  merge_hit(r.smeter_min, r.smeter_max, r.last_heard, r.hits, h.smeter, hhmm,
            std::numeric_limits<int>::max(), store);
}

void LogRebuild::hold(const JournalHit& h, const std::string& mode) {
  if (!all_) {
    float f = h.khz;
    float v = h.smeter;
    std::string time = h.when.time;
    std::string action = "H";
    std::string mode_text = mode;
    scan_log(f, v, time, action, max_page_, mode_text);
    return;
  }
  const auto it = unlimited_.find(h.khz);
  if (it == unlimited_.end()) return;
  LogRow& r = it->second;
  int hits = r.hits;  // a hold is one hit, counted when it began
  merge_hit(r.smeter_min, r.smeter_max, r.last_heard, hits, h.smeter, h.when.time.substr(0, 5), 0,
            store);
}

std::vector<LogRow> LogRebuild::rows() const {
  std::vector<LogRow> rows;
  if (all_) {
    rows.reserve(unlimited_.size());
    for (const auto& [khz, r] : unlimited_) rows.push_back(r);
    return rows;
  }
  const ScanLogTable& t = scan_log_table;
  // The table's rows run from index 1 to log_count inclusive. They are copied out, so later
  // changes to the global table do not reach the result.
  for (int i = 1; i <= t.log_count; ++i) {
    rows.push_back({t.frequency[i], t.hits[i], t.smeter_min[i], t.smeter_max[i], t.first_heard[i],
                    t.last_heard[i]});
  }
  return rows;
}

std::vector<LogRow> rebuild_log(const Selected& selected, bool all, ReportMachine& machine) {
  LogRebuild rebuild(all, machine);
  // Replayed in stored order: in the unlimited log a hold only changes a row that an earlier hit
  // made, and is dropped when there is none.
  for (const JournalHit& h : selected.hits) {
    if (h.kind == HitKind::hit) {
      rebuild.hit(h, selected.mode);
    } else {
      rebuild.hold(h, selected.mode);
    }
  }
  return rebuild.rows();
}

std::string write_result_file(const Selected& selected, const std::vector<LogRow>& log, char action,
                              const std::string& path, ReportMachine& m) {
  // Comes first so that the reset cannot undo the times and pass count set below.
  power_on_headless(m);
  m.time_text = selected.end_time;
  start_time = selected.start_time;
  pass_count = selected.passes;
  install_save_results_handler();
  last_error = 0;
  const std::string key(1, action);
  open_write(kWriteChannel, path);
  if (last_error == 0) write_results_heading(key, selected.mode, selected.end_time);
  for (const LogRow& r : log) {
    // The first error ends the writing; when the open failed, neither the heading nor a row is
    // attempted.
    if (last_error != 0) break;
    float f = r.khz;
    // The unlimited log can count more hits than an int16_t holds: 40000 is written as 32767.
    const int16_t hits = static_cast<int16_t>(std::min(r.hits, 32767));
    write_results_entry(key, selected.mode, f, hits, r.smeter_min, r.smeter_max, r.first_heard,
                        r.last_heard);
  }
  // Read before closing, so the result tells of the writing and not of what closing may do to
  // last_error.
  const int code = static_cast<int>(last_error);
  close_channel(kWriteChannel);
  return code == 0 ? "" : error_message(code);
}

}  // namespace korvel
