// korvel-report's command line: what each asks for, or the usage error it is.
#include "report_cli/report_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

// Writes the kind as a prefix and the number behind it, so a test sees both how a time was
// understood and its value. 06:33 gives day+23580, as 6 * 3600 + 33 * 60 = 23580.
std::string moment(const MomentText& m) {
  using K = MomentText::Kind;
  switch (m.kind) {
    case K::absolute:
      return "utc:" + std::to_string(m.utc);
    case K::local:
      return "local:" + std::to_string(m.local);
    case K::time_of_day:
      return "day+" + std::to_string(m.seconds);
    case K::before_now:
      return "now-" + std::to_string(m.seconds);
    case K::after_start:
      return "start+" + std::to_string(m.seconds);
  }
  // Reached only by a value that has no case above; the switch has no default, so compilers can
  // warn when a new kind is left out.
  return "?";
}

/// The request in one line, or what else the command line asks for.
std::string shown(const ReportOptions& o) {
  switch (o.ask) {
    case ReportOptions::Ask::help:
      return "help";
    case ReportOptions::Ask::version:
      return "version";
    case ReportOptions::Ask::usage_error:
      return "error: " + o.problem;
    case ReportOptions::Ask::report:
      break;
  }
  // The parts are written in a fixed order whatever the command line's order was. Only the
  // journals, the result files and the asked list show the order typed.
  const ReportRequest& r = o.request;
  std::string s = "journals";
  for (const std::string& p : r.paths) s += " " + p;
  if (r.selection.run) s += " run " + std::to_string(*r.selection.run);
  if (r.since) s += " since " + moment(*r.since);
  if (r.until) s += " until " + moment(*r.until);
  if (r.save) s += " save " + std::to_string(*r.save);
  if (r.last_save) s += " save last";
  // Starting from a std::string makes the char `key` append as a letter; a bare literal plus a
  // char would be pointer arithmetic.
  for (const auto& [key, path] : r.results) s += std::string(" ") + key + "=" + path;
  if (r.all) s += " all";
  if (!r.svg_path.empty()) s += " svg=" + r.svg_path;
  if (!r.png_path.empty()) s += " png=" + r.png_path;
  if (r.summary) s += " summary";
  if (r.list_runs) s += " runs";
  if (!r.asked.empty()) {
    s += " asked[";
    for (std::size_t i = 0; i < r.asked.size(); ++i) s += (i ? "|" : "") + r.asked[i];
    s += "]";
  }
  return s;
}

// Taken by value because getopt_long needs writable, reorderable arguments. The pointers die with
// this copy, which is fine as ReportOptions keeps its own strings.
ReportOptions parse(std::vector<std::string> args) {
  // The program's name fills argv[0], which getopt_long skips. It has to go in before the pointers
  // are taken, since inserting moves the strings.
  args.insert(args.begin(), "korvel-report");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  // argv ends with a null pointer as in main, and the count passed below leaves it out.
  argv.push_back(nullptr);
  return parse_report_options(static_cast<int>(args.size()), argv.data());
}

// `args` leaves out the program's name, which parse adds; `shown` is the exact text the function
// shown must return.
struct Case {
  std::vector<std::string> args;
  std::string shown;
};

TEST(ReportOptions, EachCommandLineGivesItsRequest) {
  // The two long times share one number but not one kind: 23:00+01:00 is 22:00 UTC, 1798149600,
  // while 22:00 without an offset gives the same count as local time, still to be resolved. -2h is
  // 7200 seconds and +30m is 1800.
  const Case cases[] = {
      // No output asked for is a summary; --all is no output, --runs is.
      {{"j.csv"}, "journals j.csv summary"},
      {{"j.csv", "--all"}, "journals j.csv all summary"},
      {{"a.csv", "b.csv", "--runs"}, "journals a.csv b.csv runs"},
      {{"j.csv", "--svg", "p.svg"}, "journals j.csv svg=p.svg"},
      {{"j.csv", "--runs", "--summary"}, "journals j.csv summary runs"},
      // Options may come before, between and after the journals, with = or apart.
      {{"--run", "2", "a.csv", "--since", "06:33", "b.csv", "--until=2026-12-24T23:00+01:00"},
       "journals a.csv b.csv run 2 since day+23580 until utc:1798149600 summary "
       "asked[--run 2|--since 06:33|--until 2026-12-24T23:00+01:00]"},
      {{"j.csv", "--since", "-2h", "--until", "+30m"},
       "journals j.csv since now-7200 until start+1800 summary asked[--since -2h|--until +30m]"},
      {{"j.csv", "--since", "2026-12-24T22:00"},
       "journals j.csv since local:1798149600 summary asked[--since 2026-12-24T22:00]"},
      // The result files keep the order typed; a second --svg replaces the first.
      {{"j.csv", "--save", "last", "--y", "d.dat", "--s", "a.txt", "--w", "b.csv", "--f", "c.txt",
        "--svg", "1.svg", "--svg", "p.svg", "--png", "p.png"},
       "journals j.csv save last Y=d.dat S=a.txt W=b.csv F=c.txt svg=p.svg png=p.png "
       "asked[--save last]"},
      {{"j.csv", "--save=3", "--run=1"},
       "journals j.csv run 1 save 3 summary asked[--save 3|--run 1]"},
      // An unambiguous start of a long option is the option; -- ends the options.
      {{"j.csv", "--sum", "--sv", "p.svg"}, "journals j.csv svg=p.svg summary"},
      {{"j.csv", "--", "--runs"}, "journals j.csv --runs summary"},
      // --help and --version end the parse where they stand.
      {{"--help", "--bogus"}, "help"},
      {{"--version"}, "version"},
      {{"j.csv", "--run", "x", "--help"}, "error: --run takes a run number from 1: x"},
  };
  // The rows run one after another in one process, so they also depend on parse_report_options
  // resetting getopt_long's place each time.
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    // EXPECT lets the remaining rows run after a mismatch, and the joined arguments tell which row
    // failed.
    EXPECT_EQ(shown(parse(c.args)), c.shown) << line;
  }
}

TEST(ReportOptions, EachUsageErrorHasItsMessage) {
  // --ru fails because it begins both --run and --runs, yet --run works as an exact name. An empty
  // time is refused by the time parser, so its message ends after the colon and space, whereas an
  // empty file name has a message of its own.
  const Case cases[] = {
      {{}, "error: no journal given"},
      {{"--summary", "--run", "1"}, "error: no journal given"},
      {{"j.csv", "--bogus"}, "error: unknown option --bogus"},
      {{"j.csv", "-x"}, "error: unknown option -x"},
      {{"j.csv", "--ru", "1"}, "error: unknown option --ru"},  // --run or --runs
      {{"j.csv", "--summary=yes"}, "error: unknown option --summary=yes"},
      {{"j.csv", "--run"}, "error: option --run needs a value"},
      {{"j.csv", "--svg"}, "error: option --svg needs a value"},
      {{"j.csv", "--run", "0"}, "error: --run takes a run number from 1: 0"},
      {{"j.csv", "--run", "2x"}, "error: --run takes a run number from 1: 2x"},
      {{"j.csv", "--run", "-1"}, "error: --run takes a run number from 1: -1"},
      {{"j.csv", "--save", "0"}, "error: --save takes a save number from 1 or last: 0"},
      {{"j.csv", "--save", "Last"}, "error: --save takes a save number from 1 or last: Last"},
      {{"j.csv", "--since", "yesterday"}, "error: not a date and time: yesterday"},
      {{"j.csv", "--until", ""}, "error: not a date and time: "},
      {{"j.csv", "--s", ""}, "error: --s needs a file name"},
      {{"j.csv", "--w="}, "error: --w needs a file name"},
      {{"j.csv", "--f", ""}, "error: --f needs a file name"},
      {{"j.csv", "--y", ""}, "error: --y needs a file name"},
      {{"j.csv", "--svg", ""}, "error: --svg needs a file name"},
      {{"j.csv", "--png", ""}, "error: --png needs a file name"},
      // The first problem is the one told.
      {{"j.csv", "--since", "bad", "--run", "x"}, "error: not a date and time: bad"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    // An error row passes only if the whole message matches, so changing a wording in
    // report_options.cc means changing it here too.
    EXPECT_EQ(shown(parse(c.args)), c.shown) << line;
  }
}

TEST(ReportOptions, TheOutputsNameTheirOptions) {
  // refused_outputs names a file by the option that asked for it.
  const ReportOptions o = parse({"j.csv", "--png", "p.png", "--w", "w.csv", "--svg", "p.svg"});
  // Stops here if the parse failed, since the request's files would then be incomplete and the
  // next mismatch misleading.
  ASSERT_EQ(o.ask, ReportOptions::Ask::report);
  // --png is typed first but listed last: outputs() puts result files before the pictures and
  // --svg before --png.
  EXPECT_EQ(o.request.outputs(),
            (std::vector<OutputRequest>{{"--w", "w.csv"}, {"--svg", "p.svg"}, {"--png", "p.png"}}));
}

}  // namespace
}  // namespace korvel
