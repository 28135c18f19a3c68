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
#include "report/activity_svg.h"
#include "report/journal_reader.h"
#include "report/output_files.h"
#include "report/rebuild.h"
#include "report/report_errors.h"
#include "report/report_machine.h"
#include "report/serve_http.h"
#include "report/summary.h"

namespace korvel {
namespace {

// Exit status for a command line that cannot be carried out. A run that fails later, on a journal,
// a selection or an output, ends with 1 instead.
constexpr int kUsage = 2;

/// korvel-report's machine: headless, its files the host's.
using HostReportMachine = HostDiskMachine<ReportMachine>;

const char* const kUsageText =
    "Usage: korvel-report JOURNAL... [--since T] [--until T] [--run N]\n"
    "                     [--s FILE] [--w FILE] [--f FILE] [--y FILE] [--all]\n"
    "                     [--svg FILE] [--summary]\n"
    "Selects hits from Korvel journals (KORVEL_JOURNAL) and writes the result\n"
    "files as the S, W, F and Y keys write them, a picture of the activity, or a\n"
    "summary (the default when no output is asked for).\n"
    "  --since T, --until T  keep records from/up to T: 2026-12-24T22:00[:SS][+01:00]\n"
    "                        (without an offset, the local time of this machine)\n"
    "  --run N               keep run N only (runs count from 1 over all journals)\n"
    "  --s/--w/--f/--y FILE  the text table, CSV, FT-736 and scan-file results\n"
    "  --all                 lift the scan log's limits (304 rows, 999 hits)\n"
    "  --svg FILE            frequency against time, hits coloured by S-meter\n"
    "  --summary             busiest frequencies, first and last heard, busiest hours\n"
    "  --help, --version\n"
    "korvel-report --serve [HOST:]PORT JOURNAL... | mqtt://HOST/PREFIX: a live web page\n";

// Returns the status as well as printing, so a caller can refuse an argument with a single return
// statement.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "korvel-report: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'korvel-report --help'.\n");
  return kUsage;
}

/// T with its own offset, or without one as the local time here.
std::optional<int64_t> parse_moment(std::string text) {
  // The date takes ten characters, so index 10 is the separator: "2026-12-24 22:00" is read like
  // "2026-12-24T22:00". The length test comes first because a bare date has no character there.
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  // Seconds may be left out: 2026-12-24T22:00 and 2026-12-24T22:00+01:00.
  if (text.size() >= 16 && (text.size() == 16 || text.find_first_of("+-Z", 16) == 16)) {
    // Index 16 is just past the minutes, so "2026-12-24T22:00+01:00" becomes
    // "2026-12-24T22:00:00+01:00". Text that already has seconds has ':' at index 16 and stays as
    // it is.
    text.insert(16, ":00");
  }
  // The form with an offset is tried first, as it names one instant whatever the zone of this
  // machine. Only text that fails here is read as local time.
  if (const auto t = parse_iso_date_time(text)) return t->utc().time_since_epoch().count();
  const auto local = parse_iso_local_date_time(text);
  if (!local) return std::nullopt;
  const std::chrono::year_month_day ymd{local->date};
  const std::chrono::hh_mm_ss hms{local->time};
  tm parts{};
  // struct tm counts years from 1900 and months from 0: December 2026 is stored as 126 and 11.
  parts.tm_year = static_cast<int>(ymd.year()) - 1900;
  parts.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  parts.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  parts.tm_hour = static_cast<int>(hms.hours().count());
  parts.tm_min = static_cast<int>(hms.minutes().count());
  parts.tm_sec = static_cast<int>(hms.seconds().count());
  // A negative value leaves it to mktime to find out from the local zone's rules whether summer
  // time applies on that date. A 0 here would shift summer times by an hour.
  parts.tm_isdst = -1;
  const time_t t = mktime(&parts);
  if (t == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(t);
}

/// "" or "cannot be written".
std::string write_svg(const std::string& path, const ActivityTally& activity,
                      const Selected& selected) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  write_activity_svg(activity, selected, out);
  // Closed before the stream is tested: the last buffered bytes are written here, and a disk that
  // fills up at this point shows only in the state after the close.
  out.close();
  return out ? "" : "cannot be written";
}

/// What the disk's error code for `err` says, as the result files' own failures do.
std::string disk_error_text(int err) {
  return error_message(disk_error_code(err, true));
}

// Works in a fixed order: parse every option, check the output names, read the journals once, then
// write the result files, the picture and the summary. Nothing is written until the reading has
// succeeded. Errors other than JournalError leave this function as exceptions, for the guard in
// main.
int report_main(int argc, char** argv) {
  // The values 'S', 'W', 'F' and 'Y' are also the key letters handed to write_result_file, so they
  // cannot be renumbered freely. getopt_long accepts unambiguous shortened names, but an exact
  // match wins, which keeps --s apart from --since, --svg and --summary.
  static const option options[] = {{"since", required_argument, nullptr, 'a'},
                                   {"until", required_argument, nullptr, 'b'},
                                   {"run", required_argument, nullptr, 'r'},
                                   {"s", required_argument, nullptr, 'S'},
                                   {"w", required_argument, nullptr, 'W'},
                                   {"f", required_argument, nullptr, 'F'},
                                   {"y", required_argument, nullptr, 'Y'},
                                   {"all", no_argument, nullptr, 'A'},
                                   {"svg", required_argument, nullptr, 'g'},
                                   {"summary", no_argument, nullptr, 'm'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'v'},
                                   {nullptr, 0, nullptr, 0}};
  Selection selection;
  // Kept in command-line order, one entry for each option given, so the same kind of file can be
  // asked for under two names.
  std::vector<std::pair<char, std::string>> results;
  std::string svg_path;
  bool summary = false;
  bool all = false;
  opterr = 0;
  int c = 0;
  // The leading ':' makes getopt_long return ':' for a missing value, distinct from '?' for an
  // unknown option. With opterr at 0, the messages below are the only ones printed.
  while ((c = getopt_long(argc, argv, ":", options, nullptr)) != -1) {
    switch (c) {
      case 'a':
      case 'b': {
        // Both ends are inclusive: --until 2026-12-24T22:00 keeps a record of 22:00:00 and drops
        // one of 22:00:01. A repeated option replaces the earlier value.
        const auto t = parse_moment(optarg);
        if (!t) return usage_error(std::string("not a date and time: ") + optarg);
        (c == 'a' ? selection.since : selection.until) = *t;
        break;
      }
      case 'r': {
        const std::optional<int> n = parse_number<int>(optarg);
        if (!n || *n < 1) {
          return usage_error(std::string("--run takes a run number from 1: ") + optarg);
        }
        selection.run = *n;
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
  // getopt_long moves the operands behind the options, so journals may stand anywhere on the
  // command line and are found from optind on.
  std::vector<std::string> paths(argv + optind, argv + argc);
  if (paths.empty()) return usage_error("no journal given");
  if (results.empty() && svg_path.empty()) summary = true;
  std::vector<OutputRequest> outputs;
  outputs.reserve(results.size() + 1);
  for (const auto& [action, path] : results) {
    outputs.emplace_back(std::string("--") + static_cast<char>(action - 'A' + 'a'), path);
  }
  if (!svg_path.empty()) outputs.emplace_back("--svg", svg_path);
  if (const std::string refused = refused_outputs(paths, outputs); !refused.empty()) {
    std::fprintf(stderr, "korvel-report: %s: nothing written\n", refused.c_str());
    return kUsage;
  }
  remove_temporary_file_on_signals();

  // One reading of the journals feeds every output asked for, a hit at a time.
  std::optional<HostReportMachine> machine;
  // Runs on the machine declared above it, which must therefore be filled first and, by the order
  // of declaration, is destroyed after it.
  std::optional<LogRebuild> rebuild;
  SummaryTally summary_tally;
  ActivityTally activity;
  // Plain pointers to the locals above, which must stay in place while the selector uses them. An
  // output not asked for is not listed and costs nothing during the reading.
  std::vector<SelectedHits*> takers;
  if (!results.empty()) {
    machine.emplace();
    rebuild.emplace(all, *machine);
    takers.push_back(&*rebuild);
  }
  if (summary) takers.push_back(&summary_tally);
  if (!svg_path.empty()) takers.push_back(&activity);
  Selector selector(selection, takers);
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
  // Can be checked only now, since runs are numbered across all the journals: --run 5 is refused
  // when they hold three.
  if (selection.run && *selection.run > static_cast<int>(journals.runs.size())) {
    std::fprintf(stderr, "korvel-report: no run %d: the journals hold %zu\n", *selection.run,
                 journals.runs.size());
    return 1;
  }
  const Selected selected = selector.selected(journals);

  int status = 0;
  if (!results.empty()) {
    // Returns before the picture and the summary too, so neither is produced when result files
    // were asked for and no hit was selected.
    if (selected.hit_count == 0) {
      std::fprintf(stderr, "korvel-report: no hits selected: no result file written\n");
      return 1;
    }
    const std::vector<LogRow> log = rebuild->rows();
    for (const auto& [action, path] : results) {
      const char key = action;  // a binding a lambda may capture
      // The callback writes to the name it is given, not to `path` directly. A failure sets the
      // status to 1 and the loop goes on, so one bad file does not cost the others.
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
  if (!svg_path.empty() &&
      !write_output(
           svg_path, [&](const std::string& to) { return write_svg(to, activity, selected); },
           disk_error_text)
           .empty()) {
    std::fprintf(stderr, "korvel-report: %s: cannot be written\n", svg_path.c_str());
    status = 1;
  }
  // Printed even when an output above failed; the status still tells of the failure.
  if (summary) std::fputs(summary_tally.text(selected).c_str(), stdout);
  return status;
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  // Recognised only as the first argument, and handed on before any option parsing. Anywhere else
  // --serve reaches getopt_long, which has no such option.
  if (argc > 1 && std::string_view(argv[1]) == "--serve") {
    return korvel::serve_command(std::vector<std::string>(argv + 2, argv + argc), stderr);
  }
  return korvel::report_guarded([&] { return korvel::report_main(argc, argv); });
}
