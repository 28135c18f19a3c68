#include "report/journal_reader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/lines.h"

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

std::optional<float> number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

/// Checks one record's fields for its kind; "" when it is sound.
std::string fault_of(const JournalRecord& r) {
  const std::string& kind = field(r, C::record);
  if (kind != "run" && kind != "hit" && kind != "save" && kind != "end") {
    return "unknown record \"" + kind + "\"";
  }
  if (!parse_journal_time(field(r, C::time))) return "bad time \"" + field(r, C::time) + "\"";
  if (kind == "hit") {
    if (!number(field(r, C::frequency_khz))) return "bad frequency_khz";
    if (!number(field(r, C::smeter))) return "bad smeter";
    if (!whole_number(field(r, C::pass))) return "bad pass";
  }
  if ((kind == "save" || kind == "end") && !whole_number(field(r, C::pass))) return "bad pass";
  return "";
}

}  // namespace

std::optional<JournalTime> parse_journal_time(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, n = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6 ||
      n != 19) {
    return std::nullopt;
  }
  int offset = 0;
  const std::string rest = text.substr(19);
  if (rest != "Z") {
    int oh = 0, om = 0, m = 0;
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') ||
        std::sscanf(rest.c_str() + 1, "%2d:%2d%n", &oh, &om, &m) != 2 || m != 5) {
      return std::nullopt;
    }
    offset = (rest[0] == '-' ? -1 : 1) * (oh * 60 + om);
  }
  using namespace std::chrono;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                           day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  JournalTime t;
  t.offset_minutes = offset;
  t.utc = duration_cast<seconds>(sys_days{ymd}.time_since_epoch()).count() + h * int64_t{3600} +
          mi * int64_t{60} + s - offset * int64_t{60};
  t.date = text.substr(0, 10);
  t.time = text.substr(11, 8);
  return t;
}

Journals read_journals(const std::vector<std::string>& paths) {
  Journals out;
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
    if (first != kJournalHeader) {
      throw JournalError(path + ":1: not a Korvel journal (the first line is not its header)");
    }

    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string where = path + ":" + std::to_string(i + 1);
      const bool last = i + 1 == lines.size();
      std::optional<JournalRecord> r = parse_journal_line(lines[i]);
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
      if (kind == "run") {
        JournalRun run;
        run.number = static_cast<int>(out.runs.size()) + 1;
        run.source = where;
        run.record = *r;
        run.started = when;
        run.moments.push_back({when, 0});
        out.runs.push_back(std::move(run));
        continue;
      }
      if (out.runs.empty() || out.runs.back().end) {
        throw JournalError(where + ": " + kind + " record outside a run");
      }
      JournalRun& run = out.runs.back();
      const int32_t pass = static_cast<int32_t>(std::atol(field(*r, C::pass).c_str()));
      run.moments.push_back({when, pass});
      if (kind == "hit") {
        run.hits.push_back(
            {when, *number(field(*r, C::frequency_khz)), *number(field(*r, C::smeter)), pass});
      } else if (kind == "end") {
        run.end = *r;
      }
    }
  }
  return out;
}

}  // namespace korvel
