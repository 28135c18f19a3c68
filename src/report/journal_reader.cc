#include "report/journal_reader.h"

#include <fstream>
#include <map>
#include <sstream>

#include "base/iso_time.h"
#include "base/lines.h"
#include "base/parse_number.h"

namespace korvel {
namespace {

using C = JournalColumn;

bool whole_number(const std::string& s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

/// A pass: digits only, in range.
std::optional<int32_t> pass_number(const std::string& s) {
  return whole_number(s) ? parse_number<int32_t>(s) : std::nullopt;
}

/// Checks one record's fields for its kind; "" when it is sound.
std::string fault_of(const JournalRecord& r) {
  const std::string& kind = field(r, C::record);
  if (kind != "run" && kind != "hit" && kind != "save" && kind != "end") {
    return "unknown record \"" + kind + "\"";
  }
  if (!parse_journal_time(field(r, C::time))) return "bad time \"" + field(r, C::time) + "\"";
  if (kind == "hit") {
    if (!parse_number<float>(field(r, C::frequency_khz))) return "bad frequency_khz";
    if (!parse_number<float>(field(r, C::smeter))) return "bad smeter";
    if (!pass_number(field(r, C::pass))) return "bad pass";
  }
  if ((kind == "save" || kind == "end") && !pass_number(field(r, C::pass))) return "bad pass";
  return "";
}

}  // namespace

std::optional<JournalTime> parse_journal_time(const std::string& text) {
  const std::optional<IsoDateTime> t = parse_iso_date_time(text);
  if (!t) return std::nullopt;
  // The texts as written: a leap second stays 23:59:60.
  return JournalTime{t->utc().time_since_epoch().count(), static_cast<int>(t->offset.count()),
                     text.substr(0, 10), text.substr(11, 8)};
}

Journals read_journals(const std::vector<std::string>& paths) {
  Journals out;
  // Run id -> index in out.runs, from its run record to its end record. A journal
  // without run ids has one open run at most, under "".
  std::map<std::string, std::size_t> open_runs;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JournalError(path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string content = ss.str();
    if (content.empty()) throw JournalError(path + ": empty, not a Korvel journal");

    const std::vector<std::string> lines = split_lines(content);
    const bool last_whole = content.back() == '\n';
    std::string first = lines[0];
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (first != kJournalHeader && first != kJournalHeaderWithoutRunId) {
      throw JournalError(path + ":1: not a Korvel journal (the first line is not its header)");
    }
    // Runs sharing the file interleave: each record names its run. A journal without
    // the run_id column holds one run after the other.
    const std::size_t columns =
        first == kJournalHeader ? kJournalColumns : kJournalColumnsWithoutRunId;

    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string where = path + ":" + std::to_string(i + 1);
      const bool last = i + 1 == lines.size();
      std::optional<JournalRecord> r = parse_journal_line(lines[i], columns);
      std::string fault = !r ? "not a whole record" : fault_of(*r);
      if (fault.empty() && last && !last_whole) fault = "no line end";
      // A run that a power cut interrupted ends in a damaged line; the next run follows.
      const bool before_a_run = !last && lines[i + 1].rfind("run,", 0) == 0;
      if (!fault.empty()) {
        if (last || before_a_run) {
          out.warnings.push_back(where + ": damaged " + (last ? "last line" : "end of a run") +
                                 " skipped (" + fault + ")");
          continue;
        }
        throw JournalError(where + ": damaged record (" + fault + ")");
      }
      const JournalTime when = *parse_journal_time(field(*r, C::time));
      const std::string& kind = field(*r, C::record);
      const std::string& id = field(*r, C::run_id);
      if (kind == "run") {
        JournalRun run;
        run.number = static_cast<int>(out.runs.size()) + 1;
        run.source = where;
        run.record = *r;
        run.started = when;
        run.moments.push_back({when, 0});
        open_runs[id] = out.runs.size();  // a run of the same id again starts afresh
        out.runs.push_back(std::move(run));
        continue;
      }
      const auto open = open_runs.find(id);
      if (open == open_runs.end()) {
        throw JournalError(where + ": " + kind + " record outside a run");
      }
      JournalRun& run = out.runs[open->second];
      const int32_t pass = pass_number(field(*r, C::pass)).value_or(0);
      run.moments.push_back({when, pass});
      if (kind == "hit") {
        run.hits.push_back({when, *parse_number<float>(field(*r, C::frequency_khz)),
                            *parse_number<float>(field(*r, C::smeter)), pass});
      } else if (kind == "end") {
        run.end = *r;
        open_runs.erase(open);
      }
    }
  }
  return out;
}

}  // namespace korvel
