// korvel-report: turns Korvel journals back into the result files, a picture
// of the band's activity, or a summary.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/iso_time.h"
#include "platform/errors.h"
#include "platform/linux/host/settings.h"
#include "platform/linux/real_disk.h"
#include "report/band_svg.h"
#include "report/band_tally.h"
#include "report/journal_reader.h"
#include "report/moment_text.h"
#include "report/output_files.h"
#include "report/png_picture.h"
#include "report/rebuild.h"
#include "report/report_errors.h"
#include "report/report_machine.h"
#include "report/run_list.h"
#include "report/summary.h"
#include "report/terminal_text.h"
#include "report_cli/report_options.h"
#include "serve/serve_http.h"

namespace korvel {
namespace {

constexpr int kUsage = 2;

/// korvel-report's machine: headless, its files the host's.
using HostReportMachine = HostDiskMachine<ReportMachine>;

int usage_error(const std::string& message) {
  std::fprintf(stderr, "korvel-report: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'korvel-report --help'.\n");
  return kUsage;
}

/// What the selection was, for a message: "--run 2 --since 06:00 in night.csv".
std::string selection_text(const std::vector<std::string>& asked,
                           const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& a : asked) text += (text.empty() ? "" : " ") + a;
  if (text.empty()) text = "all records";
  text += " in";
  for (const std::string& p : paths) text += " " + p;
  return text;
}

/// The journals' own offset when all their runs share one.
std::optional<int> shared_offset(const std::vector<JournalTime>& starts) {
  if (starts.empty()) return std::nullopt;
  for (const JournalTime& t : starts) {
    if (t.offset_minutes != starts.front().offset_minutes) return std::nullopt;
  }
  return starts.front().offset_minutes;
}

/// "" or "cannot be written".
std::string write_svg(const std::string& path, const std::string& svg) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << svg;
  out.close();
  return out ? "" : "cannot be written";
}

/// "" or what went wrong drawing the picture into a PNG.
std::string write_png_file(const std::string& path, const std::string& svg) {
  return write_png(svg, path);
}

/// What the disk's error code for `err` says, as the result files' own failures do.
std::string disk_error_text(int err) {
  return error_message(disk_error_code(err, true));
}

/// The moments --since and --until are resolved against: now, the runs' starts and their offset.
MomentZone zone_of(const ReportRequest& r, int64_t now, const std::vector<JournalTime>& starts) {
  MomentZone zone;
  zone.now = now;
  zone.offset_minutes = shared_offset(starts);
  const std::size_t first = r.selection.run ? static_cast<std::size_t>(*r.selection.run - 1) : 0;
  if (first < starts.size()) zone.start = starts[first].utc;
  return zone;
}

/// Which zone a time without an offset is read in; told on standard error
/// where this machine's zone would have meant another time.
std::string zone_note_of(const MomentZone& zone, const std::vector<JournalTime>& starts) {
  const int64_t here = [&] {
    const auto t = static_cast<time_t>(zone.start.value_or(zone.now));
    tm parts{};
    localtime_r(&t, &parts);
    return static_cast<int64_t>(parts.tm_gmtoff);
  }();
  std::string note;
  if (zone.offset_minutes) {
    note = "times without an offset are in the journals' offset UTC" +
           iso_offset(std::chrono::minutes{*zone.offset_minutes});
    if (here == int64_t{*zone.offset_minutes} * 60) return note;
  } else {
    note = std::string("times without an offset are in this machine's time zone (") +
           (starts.empty() ? "no run is known" : "the runs have different offsets") + ")";
  }
  std::fprintf(stderr, "korvel-report: note: %s\n", note.c_str());
  return note;
}

/// The selection's bounds from --since and --until; the status to end with
/// when one cannot be resolved.
std::optional<int> resolve_bounds(ReportRequest& r, std::string& zone_note) {
  if (!r.since && !r.until) return std::nullopt;
  // Moments without an offset, or counted from the selection's start, need the runs' starts.
  const auto now = static_cast<int64_t>(time(nullptr));
  const std::vector<JournalTime> starts = run_starts(r.paths);
  const MomentZone zone = zone_of(r, now, starts);
  if ((r.since && r.since->needs_zone()) || (r.until && r.until->needs_zone())) {
    zone_note = zone_note_of(zone, starts);
  }
  for (auto [text, bound] :
       {std::pair{&r.since, &r.selection.since}, {&r.until, &r.selection.until}}) {
    if (!*text) continue;
    const auto t = resolve_moment(**text, zone);
    if (!t) return usage_error("a local time this machine's zone does not have");
    *bound = *t;
  }
  return std::nullopt;
}

/// --save last: the saves of the selection are counted first, as the last is
/// known only at the end; the status to end with when there is none.
std::optional<int> count_saves(ReportRequest& r) {
  Selector counter(r.selection, {});
  try {
    const Journals counted = read_journals(r.paths, counter);
    const int saves = counter.selected(counted).saves;
    if (saves == 0) {
      std::fprintf(stderr, "korvel-report: no save selected (%s)\n",
                   selection_text(r.asked, r.paths).c_str());
      return 1;
    }
    r.save = saves;
  } catch (const JournalError& e) {
    std::fprintf(stderr, "korvel-report: %s\n", e.what());
    return 1;
  }
  return std::nullopt;
}

/// What the one reading of the journals feeds, a hit at a time: each output asked for.
struct Takers {
  explicit Takers(const ReportRequest& r) {
    if (!r.results.empty()) {
      machine.emplace();
      rebuild.emplace(r.all, *machine);
      list.push_back(&*rebuild);
    }
    if (r.summary) list.push_back(&summary);
    if (r.picture()) list.push_back(&band);
  }
  Takers(const Takers&) = delete;
  Takers& operator=(const Takers&) = delete;

  std::optional<HostReportMachine> machine;
  std::optional<LogRebuild> rebuild;
  SummaryTally summary;
  BandTally band;
  std::vector<SelectedHits*> list;
};

/// The status to end with when the selection holds nothing to report.
std::optional<int> check_selection(const ReportRequest& r, const Journals& journals,
                                   const Selected& selected) {
  if (r.selection.run && *r.selection.run > static_cast<int>(journals.runs.size())) {
    std::fprintf(stderr, "korvel-report: no run %d: the journals hold %zu\n", *r.selection.run,
                 journals.runs.size());
    return 1;
  }
  if (r.save && selected.saves < *r.save) {
    std::fprintf(stderr, "korvel-report: no save %d: the selection holds %d (%s)\n", *r.save,
                 selected.saves, selection_text(r.asked, r.paths).c_str());
    return 1;
  }
  // Nothing selected is an error for every output, the picture included.
  if (selected.records == 0 && r.results.empty()) {
    std::fprintf(stderr, "korvel-report: no records selected (%s)\n",
                 selection_text(r.asked, r.paths).c_str());
    return 1;
  }
  return std::nullopt;
}

/// The S, W, F and Y files: 0, or 1 when one could not be written.
int write_results(const ReportRequest& r, Takers& takers, const Selected& selected) {
  int status = 0;
  const std::vector<LogRow> log = takers.rebuild->rows();
  for (const auto& [action, path] : r.results) {
    const char key = action;  // a binding a lambda may capture
    const std::string error = write_output(
        path,
        [&](const std::string& to) {
          return write_result_file(selected, log, key, to, *takers.machine);
        },
        disk_error_text);
    if (!error.empty()) {
      std::fprintf(stderr, "korvel-report: %s: %s\n", path.c_str(), error.c_str());
      status = 1;
    }
  }
  return status;
}

/// The picture as SVG and PNG: 0, or 1 when one could not be written.
int write_pictures(const ReportRequest& r, const Takers& takers, const Selected& selected) {
  int status = 0;
  // Bounded by the pixels, not the hits: held whole for both files.
  const std::string svg = band_svg(takers.band.data(selected));
  for (const auto& [path, write] :
       {std::pair{r.svg_path, &write_svg}, std::pair{r.png_path, &write_png_file}}) {
    if (path.empty()) continue;
    const auto writer = write;
    const std::string error = write_output(
        path, [&](const std::string& to) { return writer(to, svg); }, disk_error_text);
    if (!error.empty()) {
      std::fprintf(stderr, "korvel-report: %s: cannot be written\n", path.c_str());
      status = 1;
    }
  }
  return status;
}

/// Every output asked for, from the one reading.
int write_reports(const ReportRequest& r, Takers& takers, const Selected& selected,
                  const std::string& zone_note) {
  int status = 0;
  // A journal's names and messages reach the terminal as text, never as its controls.
  if (r.list_runs) std::fputs(terminal_text(runs_text(selected)).c_str(), stdout);
  if (!r.results.empty()) {
    if (selected.hit_count == 0) {
      std::fprintf(stderr, "korvel-report: no hits selected: no result file written\n");
      return 1;
    }
    status |= write_results(r, takers, selected);
  }
  if (r.picture()) status |= write_pictures(r, takers, selected);
  if (r.summary) std::fputs(terminal_text(takers.summary.text(selected)).c_str(), stdout);
  if ((r.summary || r.list_runs) && !zone_note.empty()) {
    std::printf("\nNote: %s.\n", zone_note.c_str());
  }
  return status;
}

int run_report(ReportRequest& r) {
  if (const std::string refused = refused_outputs(r.paths, r.outputs()); !refused.empty()) {
    std::fprintf(stderr, "korvel-report: %s: nothing written\n", refused.c_str());
    return kUsage;
  }
  remove_temporary_file_on_signals();
  std::string zone_note;  ///< which zone a time without an offset was read in
  if (const auto status = resolve_bounds(r, zone_note)) return *status;
  if (r.last_save) {
    if (const auto status = count_saves(r)) return *status;
  }
  // One reading of the journals feeds every output asked for, a hit at a time.
  Takers takers(r);
  Selector selector(r.selection, takers.list, r.save);
  Journals journals;
  try {
    journals = read_journals(r.paths, selector);
  } catch (const JournalError& e) {
    std::fprintf(stderr, "korvel-report: %s\n", e.what());
    return 1;
  }
  for (const std::string& w : journals.warnings) {
    std::fprintf(stderr, "korvel-report: warning: %s\n", w.c_str());
  }
  const Selected selected = selector.selected(journals);
  if (const auto status = check_selection(r, journals, selected)) return *status;
  return write_reports(r, takers, selected, zone_note);
}

int report_main(int argc, char** argv) {
  ReportOptions o = parse_report_options(argc, argv);
  switch (o.ask) {
    case ReportOptions::Ask::help:
      std::fputs(kReportUsage, stdout);
      return 0;
    case ReportOptions::Ask::version:
      std::printf("korvel-report %s\n", KORVEL_VERSION);
      return 0;
    case ReportOptions::Ask::usage_error:
      return usage_error(o.problem);
    case ReportOptions::Ask::report:
      break;
  }
  return run_report(o.request);
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--serve") {
    return korvel::serve_command(std::vector<std::string>(argv + 2, argv + argc), stderr,
                                 korvel::setting("mqtt"));
  }
  return korvel::report_guarded([&] { return korvel::report_main(argc, argv); });
}
