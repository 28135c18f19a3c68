// korvel-report's command line read into the report it asks for. Nothing is
// read or written here: the journals are looked at when the request runs.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/moment_text.h"
#include "report/output_files.h"
#include "report/rebuild.h"

namespace korvel {

/// One report: the journals, the selection and the outputs asked for.
struct ReportRequest {
  std::vector<std::string> paths;   ///< the journals
  Selection selection;              ///< --run; its bounds once --since and --until are resolved
  std::optional<MomentText> since;  ///< as typed: resolved against the journals' runs
  std::optional<MomentText> until;
  std::optional<int> save;  ///< --save N (and --save last, once counted)
  bool last_save = false;
  std::vector<std::pair<char, std::string>> results;  ///< 'S', 'W', 'F' or 'Y' and its file
  bool all = false;
  std::string svg_path;
  std::string png_path;
  bool summary = false;  ///< also when no other output is asked for
  bool list_runs = false;
  std::vector<std::string> asked;  ///< the selection as typed, for messages

  /// The files asked for, each with its option: {"--s", "night.txt"}.
  std::vector<OutputRequest> outputs() const;
  bool picture() const { return !svg_path.empty() || !png_path.empty(); }
};

/// What a command line asks for: a report, the help or the version, or nothing
/// it can do (a usage error).
struct ReportOptions {
  enum class Ask { report, help, version, usage_error };
  Ask ask = Ask::report;
  ReportRequest request;  ///< when a report is asked for
  std::string problem;    ///< a usage error's message: "unknown option --bogus"
};

/// What --help prints.
extern const char* const kReportUsage;

/// The options of korvel-report JOURNAL... (getopt_long, so they may follow the journals).
ReportOptions parse_report_options(int argc, char** argv);

}  // namespace korvel
