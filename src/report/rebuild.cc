#include "report/rebuild.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "control/error_handlers.h"
#include "control/state.h"
#include "log/scan_log_table.h"
#include "output/save_results.h"
#include "platform/channels.h"
#include "platform/errors.h"
#include "platform/numbers.h"
#include "platform/pc.h"
#include "platform/serial_channel.h"
#include "report/report_machine.h"
#include "scan/scan_log.h"

namespace korvel {
namespace {

using C = JournalColumn;

bool in_time(const Selection& s, int64_t t) {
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

std::vector<LogRow> scan_log_rows(const Selected& selected, ReportMachine& m) {
  power_on_headless(m);
  float max_page = 7;
  std::string mode = selected.mode;
  for (const JournalHit& h : selected.hits) {
    float f = h.khz;
    float v = h.smeter;
    std::string time = h.when.time;
    std::string action = "U";
    scan_log(f, v, time, action, max_page, mode);
  }
  std::vector<LogRow> rows;
  const ScanLogTable& t = scan_log_table;
  for (int i = 1; i <= t.log_count; ++i) {
    rows.push_back({t.frequency[i], t.hits[i], t.smeter_min[i], t.smeter_max[i], t.first_heard[i],
                    t.last_heard[i]});
  }
  return rows;
}

/// The same rules without the table's limits: a row per frequency, every hit counted.
std::vector<LogRow> unlimited_rows(const Selected& selected) {
  // The log stores the reading rounded, halves to even; here no reading overflows.
  const auto store = [](int16_t& to, float v) {
    to = static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0f, 32767.0f));
  };
  std::map<float, LogRow> rows;
  for (const JournalHit& h : selected.hits) {
    const std::string hhmm = h.when.time.substr(0, 5);
    auto [it, fresh] = rows.try_emplace(h.khz, LogRow{h.khz, 1, 0, 0, hhmm, hhmm});
    LogRow& r = it->second;
    if (fresh) {
      store(r.smeter_min, h.smeter);
      store(r.smeter_max, h.smeter);
      continue;
    }
    merge_hit(r.smeter_min, r.smeter_max, r.last_heard, r.hits, h.smeter, hhmm,
              std::numeric_limits<int>::max(), store);
  }
  std::vector<LogRow> out;
  out.reserve(rows.size());
  for (auto& [khz, r] : rows) out.push_back(r);
  return out;
}

}  // namespace

Selected select_records(const Journals& journals, const Selection& selection) {
  Selected out;
  int64_t last_moment = std::numeric_limits<int64_t>::min();
  for (const JournalRun& run : journals.runs) {
    if (selection.run && run.number != *selection.run) continue;
    const JournalMoment* last = nullptr;
    for (const JournalMoment& m : run.moments) {
      if (in_time(selection, m.when.utc)) last = &m;
    }
    if (last == nullptr) continue;
    if (out.runs.empty()) {
      out.mode = field(run.record, C::mode);
      out.start_time = run.started.time;
      if (selection.since && run.started.utc < *selection.since) {
        // The scan had started before: the file starts where the selection does.
        const JournalMoment* first = nullptr;
        for (const JournalMoment& m : run.moments) {
          if (first == nullptr && in_time(selection, m.when.utc)) first = &m;
        }
        out.start_time = first->when.time;
      }
    }
    out.runs.push_back(&run);
    const std::size_t before = out.hits.size();
    for (const JournalHit& h : run.hits) {
      if (in_time(selection, h.when.utc)) out.hits.push_back(h);
    }
    // The files take the mode of the first run whose hits they hold.
    if (before == 0 && out.hits.size() > 0) out.mode = field(run.record, C::mode);
    int32_t passes = 0;
    for (const JournalMoment& m : run.moments) {
      if (in_time(selection, m.when.utc)) passes = std::max(passes, m.pass);
    }
    out.passes += passes;
    if (last->when.utc >= last_moment) {
      last_moment = last->when.utc;
      out.end_time = last->when.time;
    }
  }
  return out;
}

std::vector<LogRow> rebuild_log(const Selected& selected, bool all, ReportMachine& machine) {
  return all ? unlimited_rows(selected) : scan_log_rows(selected, machine);
}

std::string write_result_file(const Selected& selected, const std::vector<LogRow>& log, char action,
                              const std::string& path, ReportMachine& m) {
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
    if (last_error != 0) break;
    float f = r.khz;
    const int16_t hits = static_cast<int16_t>(std::min(r.hits, 32767));
    write_results_entry(key, selected.mode, f, hits, r.smeter_min, r.smeter_max, r.first_heard,
                        r.last_heard);
  }
  const int code = static_cast<int>(last_error);
  close_channel(kWriteChannel);
  return code == 0 ? "" : error_message(code);
}

}  // namespace korvel
