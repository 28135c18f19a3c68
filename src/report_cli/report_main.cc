// korvel-report: turns Korvel journals back into the result files, a picture
// of the band's activity, or a summary.
#include <getopt.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/iso_time.h"
#include "base/parse_number.h"
#include "platform/errors.h"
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
#include "serve/serve_http.h"

namespace korvel {
namespace {

constexpr int kUsage = 2;

/// korvel-report's machine: headless, its files the host's.
using HostReportMachine = HostDiskMachine<ReportMachine>;

const char* const kUsageText =
    "Usage: korvel-report JOURNAL... [--since T] [--until T] [--run N] [--save N]\n"
    "                     [--s FILE] [--w FILE] [--f FILE] [--y FILE] [--all]\n"
    "                     [--svg FILE] [--png FILE] [--summary] [--runs]\n"
    "Selects hits from Korvel journals (KORVEL_JOURNAL) and writes the result\n"
    "files as the S, W, F and Y keys write them, a picture of the activity, or a\n"
    "summary (the default when no output is asked for).\n"
    "  --since T, --until T  keep records from/up to T: 2026-12-24T22:00[:SS][+01:00],\n"
    "                        06:33 (the first such time from the selection's start),\n"
    "                        -2h (before now), +30m (after the selection's start);\n"
    "                        without an offset in the journals' own offset when\n"
    "                        their runs share one, else in this machine's time\n"
    "  --run N               keep run N only (runs count from 1 over all journals)\n"
    "  --save N, --save last the journal as it stood right after the N-th save\n"
    "  --s/--w/--f/--y FILE  the text table, CSV, FT-736 and scan-file results\n"
    "  --all                 lift the scan log's limits (304 rows, 999 hits)\n"
    "  --svg FILE            the band picture: occupancy per frequency and time over\n"
    "                        the plan, runs, gaps and saves marked, with tooltips\n"
    "  --png FILE            the same picture as a PNG image\n"
    "  --summary             busiest frequencies, first and last heard, busiest hours\n"
    "  --runs                the runs: start, end, plan, passes, hits and saves\n"
    "  --help, --version\n"
    "korvel-report --serve [HOST:]PORT JOURNAL... | mqtt://HOST/PREFIX: a live web page\n";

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

int report_main(int argc, char** argv) {
  static const option options[] = {
      {"since", required_argument, nullptr, 'a'}, {"until", required_argument, nullptr, 'b'},
      {"run", required_argument, nullptr, 'r'},   {"s", required_argument, nullptr, 'S'},
      {"w", required_argument, nullptr, 'W'},     {"f", required_argument, nullptr, 'F'},
      {"y", required_argument, nullptr, 'Y'},     {"all", no_argument, nullptr, 'A'},
      {"svg", required_argument, nullptr, 'g'},   {"png", required_argument, nullptr, 'p'},
      {"summary", no_argument, nullptr, 'm'},     {"runs", no_argument, nullptr, 'L'},
      {"save", required_argument, nullptr, 'N'},  {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'v'},     {nullptr, 0, nullptr, 0}};
  Selection selection;
  std::vector<std::pair<char, std::string>> results;
  std::string svg_path;
  std::string png_path;
  bool summary = false;
  bool list_runs = false;
  bool last_save = false;
  std::optional<int> save;
  bool all = false;
  std::optional<MomentText> since;
  std::optional<MomentText> until;
  std::vector<std::string> asked;  ///< the selection as typed, for messages
  std::string zone_note;           ///< which zone a time without an offset was read in
  opterr = 0;
  int c = 0;
  while ((c = getopt_long(argc, argv, ":", options, nullptr)) != -1) {
    switch (c) {
      case 'a':
      case 'b': {
        const auto t = parse_moment_text(optarg);
        if (!t) return usage_error(std::string("not a date and time: ") + optarg);
        (c == 'a' ? since : until) = *t;
        asked.push_back(std::string(c == 'a' ? "--since " : "--until ") + optarg);
        break;
      }
      case 'N': {
        const std::optional<int> n = parse_number<int>(optarg);
        if (std::string(optarg) == "last") {
          last_save = true;
        } else if (!n || *n < 1) {
          return usage_error(std::string("--save takes a save number from 1 or last: ") + optarg);
        } else {
          save = *n;
        }
        asked.push_back(std::string("--save ") + optarg);
        break;
      }
      case 'L':
        list_runs = true;
        break;
      case 'r': {
        const std::optional<int> n = parse_number<int>(optarg);
        if (!n || *n < 1) {
          return usage_error(std::string("--run takes a run number from 1: ") + optarg);
        }
        selection.run = *n;
        asked.push_back(std::string("--run ") + optarg);
        break;
      }
      case 'S':
      case 'W':
      case 'F':
      case 'Y':
        if (*optarg == '\0') {
          return usage_error(std::string("--") + static_cast<char>(c - 'A' + 'a') +
                             " needs a file name");
        }
        results.emplace_back(static_cast<char>(c), optarg);
        break;
      case 'A':
        all = true;
        break;
      case 'g':
        if (*optarg == '\0') return usage_error("--svg needs a file name");
        svg_path = optarg;
        break;
      case 'p':
        if (*optarg == '\0') return usage_error("--png needs a file name");
        png_path = optarg;
        break;
      case 'm':
        summary = true;
        break;
      case 'h':
        std::fputs(kUsageText, stdout);
        return 0;
      case 'v':
        std::printf("korvel-report %s\n", KORVEL_VERSION);
        return 0;
      case ':':
        return usage_error(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return usage_error(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  std::vector<std::string> paths(argv + optind, argv + argc);
  if (paths.empty()) return usage_error("no journal given");
  if (results.empty() && svg_path.empty() && png_path.empty() && !list_runs) summary = true;
  std::vector<OutputRequest> outputs;
  outputs.reserve(results.size() + 1);
  for (const auto& [action, path] : results) {
    outputs.emplace_back(std::string("--") + static_cast<char>(action - 'A' + 'a'), path);
  }
  if (!svg_path.empty()) outputs.emplace_back("--svg", svg_path);
  if (!png_path.empty()) outputs.emplace_back("--png", png_path);
  if (const std::string refused = refused_outputs(paths, outputs); !refused.empty()) {
    std::fprintf(stderr, "korvel-report: %s: nothing written\n", refused.c_str());
    return kUsage;
  }
  remove_temporary_file_on_signals();

  // Moments without an offset, or counted from the selection's start, need the runs' starts.
  const bool needs_zone = (since && since->needs_zone()) || (until && until->needs_zone());
  if (since || until) {
    MomentZone zone;
    zone.now = static_cast<int64_t>(time(nullptr));
    const std::vector<JournalTime> starts = run_starts(paths);
    zone.offset_minutes = shared_offset(starts);
    const std::size_t first = selection.run ? static_cast<std::size_t>(*selection.run - 1) : 0;
    if (first < starts.size()) zone.start = starts[first].utc;
    if (needs_zone) {
      const int64_t here = [&] {
        const auto t = static_cast<time_t>(zone.start.value_or(zone.now));
        tm parts{};
        localtime_r(&t, &parts);
        return static_cast<int64_t>(parts.tm_gmtoff);
      }();
      if (zone.offset_minutes) {
        zone_note = "times without an offset are in the journals' offset UTC" +
                    iso_offset(std::chrono::minutes{*zone.offset_minutes});
        // Told on standard error only where this machine's zone would have meant another time.
        if (here != int64_t{*zone.offset_minutes} * 60) {
          std::fprintf(stderr, "korvel-report: note: %s\n", zone_note.c_str());
        }
      } else {
        zone_note = std::string("times without an offset are in this machine's time zone (") +
                    (starts.empty() ? "no run is known" : "the runs have different offsets") + ")";
        std::fprintf(stderr, "korvel-report: note: %s\n", zone_note.c_str());
      }
    }
    for (auto [text, bound] : {std::pair{&since, &selection.since}, {&until, &selection.until}}) {
      if (!*text) continue;
      const auto t = resolve_moment(**text, zone);
      if (!t) return usage_error("a local time this machine's zone does not have");
      *bound = *t;
    }
  }
  if (last_save) {
    // The saves of the selection are counted first: the last is known only at the end.
    Selector counter(selection, {});
    try {
      const Journals counted = read_journals(paths, counter);
      const int saves = counter.selected(counted).saves;
      if (saves == 0) {
        std::fprintf(stderr, "korvel-report: no save selected (%s)\n",
                     selection_text(asked, paths).c_str());
        return 1;
      }
      save = saves;
    } catch (const JournalError& e) {
      std::fprintf(stderr, "korvel-report: %s\n", e.what());
      return 1;
    }
  }

  // One reading of the journals feeds every output asked for, a hit at a time.
  std::optional<HostReportMachine> machine;
  std::optional<LogRebuild> rebuild;
  SummaryTally summary_tally;
  BandTally band;
  std::vector<SelectedHits*> takers;
  if (!results.empty()) {
    machine.emplace();
    rebuild.emplace(all, *machine);
    takers.push_back(&*rebuild);
  }
  if (summary) takers.push_back(&summary_tally);
  if (!svg_path.empty() || !png_path.empty()) takers.push_back(&band);
  Selector selector(selection, takers, save);
  Journals journals;
  try {
    journals = read_journals(paths, selector);
  } catch (const JournalError& e) {
    std::fprintf(stderr, "korvel-report: %s\n", e.what());
    return 1;
  }
  for (const std::string& w : journals.warnings) {
    std::fprintf(stderr, "korvel-report: warning: %s\n", w.c_str());
  }
  if (selection.run && *selection.run > static_cast<int>(journals.runs.size())) {
    std::fprintf(stderr, "korvel-report: no run %d: the journals hold %zu\n", *selection.run,
                 journals.runs.size());
    return 1;
  }
  const Selected selected = selector.selected(journals);
  if (save && selected.saves < *save) {
    std::fprintf(stderr, "korvel-report: no save %d: the selection holds %d (%s)\n", *save,
                 selected.saves, selection_text(asked, paths).c_str());
    return 1;
  }
  // Nothing selected is an error for every output, the picture included.
  if (selected.records == 0 && results.empty()) {
    std::fprintf(stderr, "korvel-report: no records selected (%s)\n",
                 selection_text(asked, paths).c_str());
    return 1;
  }

  int status = 0;
  // A journal's names and messages reach the terminal as text, never as its controls.
  if (list_runs) std::fputs(terminal_text(runs_text(selected)).c_str(), stdout);
  if (!results.empty()) {
    if (selected.hit_count == 0) {
      std::fprintf(stderr, "korvel-report: no hits selected: no result file written\n");
      return 1;
    }
    const std::vector<LogRow> log = rebuild->rows();
    for (const auto& [action, path] : results) {
      const char key = action;  // a binding a lambda may capture
      const std::string error = write_output(
          path,
          [&](const std::string& to) {
            return write_result_file(selected, log, key, to, *machine);
          },
          disk_error_text);
      if (!error.empty()) {
        std::fprintf(stderr, "korvel-report: %s: %s\n", path.c_str(), error.c_str());
        status = 1;
      }
    }
  }
  if (!svg_path.empty() || !png_path.empty()) {
    // Bounded by the pixels, not the hits: held whole for both files.
    const std::string svg = band_svg(band.data(selected));
    for (const auto& [path, write] :
         {std::pair{svg_path, &write_svg}, std::pair{png_path, &write_png_file}}) {
      if (path.empty()) continue;
      const auto writer = write;
      const std::string error = write_output(
          path, [&](const std::string& to) { return writer(to, svg); }, disk_error_text);
      if (!error.empty()) {
        std::fprintf(stderr, "korvel-report: %s: cannot be written\n", path.c_str());
        status = 1;
      }
    }
  }
  if (summary) std::fputs(terminal_text(summary_tally.text(selected)).c_str(), stdout);
  if ((summary || list_runs) && !zone_note.empty()) {
    std::printf("\nNote: %s.\n", zone_note.c_str());
  }
  return status;
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--serve") {
    return korvel::serve_command(std::vector<std::string>(argv + 2, argv + argc), stderr);
  }
  return korvel::report_guarded([&] { return korvel::report_main(argc, argv); });
}
