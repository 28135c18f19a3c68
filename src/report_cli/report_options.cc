/*
 * Turns korvel-report's arguments into a ReportOptions value. parse_report_options loops over
 * getopt_long, whose table gives each long option a letter; take_option switches on that letter
 * and either sets a flag in the request or hands the value to a helper. A helper returns a message
 * when it refuses the value, and the first such message, --help or --version ends the parse. The
 * words left over become the journal paths, and a summary is filled in when no other output was
 * asked for. ReportRequest::outputs lists the requested files under their options.
 */
#include "report_cli/report_options.h"

#include <getopt.h>

#include "base/parse_number.h"

namespace korvel {

const char* const kReportUsage =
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
    "korvel-report --serve [--host-name NAME]... [--per-address N] [--clips DIR]\n"
    "              [--stream-url URL] [HOST:]PORT JOURNAL... | mqtt://[USER@]HOST/PREFIX:\n"
    "              a live web page\n"
    "  --host-name NAME      a name the page is reached by, beside localhost and HOST\n"
    "  --per-address N       connections one client address may hold (64)\n"
    "  --clips DIR           the folder of the journals' clips (clips/ beside each)\n"
    "  --stream-url URL      the live stream for listeners, http://HOST:PORT/MOUNT\n"
    "  --tls-cert FILE --tls-key FILE  serve HTTPS with this certificate and key\n"
    "  --control             with mqtt://USER@HOST/PREFIX: the page steers the scan\n"
    "                        (skip, lock out, pause, resume, hold) as broker user USER\n"
    "  --control-token-file FILE  the page's token (mode 600), else KORVEL_CONTROL_TOKEN\n"
    "  (the broker's password from the mqtt setting, KORVEL_MQTT or korvel.conf)\n";

namespace {

// The letters link this table to the switch in take_option, so the two must change together. With
// a null flag pointer getopt_long returns the letter itself. The capitals S, W, F and Y also
// become the keys in ReportRequest::results, and the all-zero entry ends the table.
const option kOptions[] = {
    {"since", required_argument, nullptr, 'a'}, {"until", required_argument, nullptr, 'b'},
    {"run", required_argument, nullptr, 'r'},   {"s", required_argument, nullptr, 'S'},
    {"w", required_argument, nullptr, 'W'},     {"f", required_argument, nullptr, 'F'},
    {"y", required_argument, nullptr, 'Y'},     {"all", no_argument, nullptr, 'A'},
    {"svg", required_argument, nullptr, 'g'},   {"png", required_argument, nullptr, 'p'},
    {"summary", no_argument, nullptr, 'm'},     {"runs", no_argument, nullptr, 'L'},
    {"save", required_argument, nullptr, 'N'},  {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},     {nullptr, 0, nullptr, 0}};

/// Why an option's value is refused; nothing when it is taken.
using Problem = std::optional<std::string>;

/// --since ('a') or --until ('b').
Problem take_moment(int c, const std::string& value, ReportRequest& r) {
  const auto t = parse_moment_text(value);
  if (!t) return "not a date and time: " + value;
  (c == 'a' ? r.since : r.until) = *t;
  // Rebuilt from the letter and the value, so --since=06:33 and --since 06:33 are both recorded as
  // "--since 06:33".
  r.asked.push_back((c == 'a' ? "--since " : "--until ") + value);
  return std::nullopt;
}

Problem take_save(const std::string& value, ReportRequest& r) {
  const std::optional<int> n = parse_number<int>(value);
  // The word is tested before the number, because "last" gives no number and would otherwise be
  // refused.
  if (value == "last") {
    r.last_save = true;
  } else if (!n || *n < 1) {
    return "--save takes a save number from 1 or last: " + value;
  } else {
    r.save = *n;
  }
  r.asked.push_back("--save " + value);
  return std::nullopt;
}

Problem take_run(const std::string& value, ReportRequest& r) {
  const std::optional<int> n = parse_number<int>(value);
  // Text that gives no number, such as 2x, and numbers below 1 are refused alike, and
  // selection.run stays as it was.
  if (!n || *n < 1) return "--run takes a run number from 1: " + value;
  r.selection.run = *n;
  r.asked.push_back("--run " + value);
  return std::nullopt;
}

/// --s, --w, --f or --y ('S', 'W', 'F', 'Y'), --svg ('g') or --png ('p').
Problem take_file(int c, const std::string& value, ReportRequest& r) {
  if (value.empty()) {
    // Result letters are turned back into the option's name by shifting to lower case: 'S' - 'A' +
    // 'a' is 's', so the message says --s.
    const std::string name = c == 'g'   ? "svg"
                             : c == 'p' ? "png"
                                        : std::string(1, static_cast<char>(c - 'A' + 'a'));
    return "--" + name + " needs a file name";
  }
  if (c == 'g') {
    r.svg_path = value;
  } else if (c == 'p') {
    r.png_path = value;
  } else {
    // Appended, not replaced: repeated result options each keep their file, in the order typed,
    // while a second --svg or --png overwrites the first.
    r.results.emplace_back(static_cast<char>(c), value);
  }
  return std::nullopt;
}

/// Takes getopt_long's option `c` into `o`; false when the parse ends there.
bool take_option(int c, const char* value, const char* typed, ReportOptions& o) {
  // `value` is null for options without an argument. The cases that turn it into a string must
  // therefore be required_argument in kOptions.
  ReportRequest& r = o.request;
  Problem problem;
  switch (c) {
    case 'a':
    case 'b':
      problem = take_moment(c, value, r);
      break;
    case 'N':
      problem = take_save(value, r);
      break;
    case 'r':
      problem = take_run(value, r);
      break;
    case 'S':
    case 'W':
    case 'F':
    case 'Y':
    case 'g':
    case 'p':
      problem = take_file(c, value, r);
      break;
    case 'A':
      r.all = true;
      break;
    case 'm':
      r.summary = true;
      break;
    case 'L':
      r.list_runs = true;
      break;
    case 'h':
      o.ask = ReportOptions::Ask::help;
      return false;
    case 'v':
      o.ask = ReportOptions::Ask::version;
      return false;
    case ':':
      // getopt_long returns ':' here because the option string starts with a colon; without it a
      // missing value would come back as '?' and be told as an unknown option.
      problem = std::string("option ") + typed + " needs a value";
      break;
    default:
      // Reached by '?', which covers unknown names, ambiguous beginnings and a value given to an
      // option that takes none.
      problem = std::string("unknown option ") + typed;
  }
  if (!problem) return true;
  o.ask = ReportOptions::Ask::usage_error;
  o.problem = *problem;
  return false;
}

}  // namespace

std::vector<OutputRequest> ReportRequest::outputs() const {
  // Result files come first in the order typed, then --svg, then --png, wherever those two stood
  // on the command line.
  std::vector<OutputRequest> all_outputs;
  all_outputs.reserve(results.size() + 2);
  for (const auto& [action, path] : results) {
    all_outputs.emplace_back(std::string("--") + static_cast<char>(action - 'A' + 'a'), path);
  }
  if (!svg_path.empty()) all_outputs.emplace_back("--svg", svg_path);
  if (!png_path.empty()) all_outputs.emplace_back("--png", png_path);
  return all_outputs;
}

ReportOptions parse_report_options(int argc, char** argv) {
  ReportOptions o;
  // Keeps getopt_long from printing its own messages to stderr; the caller gets the text in
  // `problem` instead.
  opterr = 0;
  optind = 0;  // a fresh scan: getopt_long keeps its place between calls
  int c = 0;
  while ((c = getopt_long(argc, argv, ":", kOptions, nullptr)) != -1) {
    // After the call optind is one past the last word used, so argv[optind - 1] is the option as
    // typed for the errors told by take_option. Returning at once means --help needs no journal.
    if (!take_option(c, optarg, argv[optind - 1], o)) return o;
  }
  ReportRequest& r = o.request;
  // getopt_long has moved the journals behind the options and stepped over a "--", so everything
  // from optind on is a path, even one that looks like an option.
  r.paths.assign(argv + optind, argv + argc);
  if (r.paths.empty()) {
    o.ask = ReportOptions::Ask::usage_error;
    o.problem = "no journal given";
    return o;
  }
  // This must wait until the options are all read. --all is not tested, since it only widens an
  // output and is none itself.
  if (r.results.empty() && !r.picture() && !r.list_runs) r.summary = true;
  return o;
}

}  // namespace korvel
