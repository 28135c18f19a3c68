#include "report/journal_reader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "base/iso_time.h"
#include "base/parse_number.h"
#include "journal/journal_json.h"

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

/// A frequency the result files' form can show: above 0, below 10 GHz (four digits of MHz).
bool frequency_khz(const std::string& s) {
  const std::optional<float> f = parse_number<float>(s);
  return f && std::isfinite(*f) && *f > 0 && *f < 10'000'000;
}

/// A reading the scan log's whole numbers hold once rounded: nan, inf and 32768 do not.
bool smeter_reading(const std::string& s) {
  const std::optional<float> v = parse_number<float>(s);
  return v && std::isfinite(*v) && std::nearbyint(*v) >= -32768 && std::nearbyint(*v) <= 32767;
}

/// Checks one record's fields for its kind; "" when it is sound.
std::string fault_of(const JournalRecord& r) {
  const std::string& kind = field(r, C::record);
  if (kind != "run" && kind != "hit" && kind != "save" && kind != "line" && kind != "end") {
    return "unknown record \"" + kind + "\"";
  }
  if (!parse_journal_time(field(r, C::time))) return "bad time \"" + field(r, C::time) + "\"";
  if (kind == "hit") {
    if (!frequency_khz(field(r, C::frequency_khz))) return "bad frequency_khz";
    if (!smeter_reading(field(r, C::smeter))) return "bad smeter";
    if (!pass_number(field(r, C::pass))) return "bad pass";
  }
  if ((kind == "save" || kind == "line" || kind == "end") && !pass_number(field(r, C::pass)))
    return "bad pass";
  return "";
}

/// One sound record: a new run, or a record of the open run it names.
void take_record(const JournalRecord& r, const std::string& station, const std::string& where,
                 Journals& out, std::map<std::string, std::size_t>& open_runs,
                 JournalVisitor& visitor) {
  const JournalTime when = *parse_journal_time(field(r, C::time));
  const std::string& kind = field(r, C::record);
  const std::string& id = field(r, C::run_id);
  if (kind == "run") {
    JournalRun run;
    run.number = static_cast<int>(out.runs.size()) + 1;
    run.source = where;
    run.record = r;
    run.started = when;
    run.station = station;
    open_runs[id] = out.runs.size();  // a run of the same id again starts afresh
    out.runs.push_back(std::move(run));
    visitor.moment(out.runs.back(), {when, 0});
    return;
  }
  const auto open = open_runs.find(id);
  if (open == open_runs.end()) throw JournalError(where + ": " + kind + " record outside a run");
  JournalRun& run = out.runs[open->second];
  const int32_t pass = pass_number(field(r, C::pass)).value_or(0);
  visitor.moment(run, {when, pass});
  if (kind == "hit") {
    visitor.hit(run, {when, *parse_number<float>(field(r, C::frequency_khz)),
                      *parse_number<float>(field(r, C::smeter)), pass, ++out.hits_read});
  } else if (kind == "end") {
    run.end = r;
    open_runs.erase(open);
  }
}

}  // namespace

std::optional<JournalTime> parse_journal_time(const std::string& text) {
  const std::optional<IsoDateTime> t = parse_iso_date_time(text);
  if (!t) return std::nullopt;
  // The texts as written: a leap second stays 23:59:60.
  return JournalTime{t->utc().time_since_epoch().count(), static_cast<int>(t->offset.count()),
                     text.substr(0, 10), text.substr(11, 8)};
}

namespace {

constexpr std::size_t kLongestLine =
    std::size_t{64} * 1024;  ///< a record is far shorter: longer is damage
constexpr std::size_t kBlock = std::size_t{64} * 1024;

/// The lines of a file, read a block at a time; a line keeps at most
/// kLongestLine bytes (a longer one is marked, and no whole record).
class LineReader {
 public:
  explicit LineReader(const std::string& path) : in_(path, std::ios::binary) {}
  bool is_open() const { return static_cast<bool>(in_); }

  /// The next line without its "\n": false at the end of the file. `ended`
  /// says whether a line end followed it, `too_long` whether it was cut.
  bool next(std::string& line, bool& ended, bool& too_long) {
    line.clear();
    too_long = false;
    for (;;) {
      if (pos_ == buffer_.size() && !fill()) {
        ended = false;
        return !line.empty() || too_long;
      }
      const auto start = buffer_.begin() + static_cast<std::ptrdiff_t>(pos_);
      const auto end = std::find(start, buffer_.end(), '\n');
      const auto n = static_cast<std::size_t>(end - start);
      const std::size_t room = kLongestLine - line.size();
      line.append(start, start + static_cast<std::ptrdiff_t>(std::min(n, room)));
      if (n > room) too_long = true;
      pos_ += n;
      if (end != buffer_.end()) {
        ++pos_;
        ended = true;
        return true;
      }
    }
  }

 private:
  bool fill() {
    buffer_.resize(kBlock);
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.resize(static_cast<std::size_t>(in_.gcount()));
    pos_ = 0;
    return !buffer_.empty();
  }

  std::ifstream in_;
  std::string buffer_;
  std::size_t pos_ = 0;
};

/// Keeps every hit and moment of each run, to be handed to the runs read.
class KeepAll : public JournalVisitor {
 public:
  void moment(const JournalRun& run, const JournalMoment& m) override {
    of(run).moments.push_back(m);
  }
  void hit(const JournalRun& run, const JournalHit& h) override { of(run).hits.push_back(h); }
  void hand_to(std::vector<JournalRun>& runs) {
    for (std::size_t i = 0; i < runs.size() && i < kept_.size(); ++i) {
      runs[i].moments = std::move(kept_[i].moments);
      runs[i].hits = std::move(kept_[i].hits);
    }
  }

 private:
  JournalRun& of(const JournalRun& run) {
    const auto i = static_cast<std::size_t>(run.number - 1);
    if (kept_.size() <= i) kept_.resize(i + 1);
    return kept_[i];
  }
  std::vector<JournalRun> kept_;
};

}  // namespace

Journals read_journals(const std::vector<std::string>& paths) {
  KeepAll keep;
  Journals out = read_journals(paths, keep);
  keep.hand_to(out.runs);
  return out;
}

Journals read_journals(const std::vector<std::string>& paths, JournalVisitor& visitor) {
  Journals out;
  // Run id -> index in out.runs, from its run record to its end record. A journal
  // without run ids has one open run at most, under "".
  std::map<std::string, std::size_t> open_runs;
  for (const std::string& path : paths) {
    LineReader in(path);
    if (!in.is_open()) throw JournalError(path + ": cannot be read");
    std::string first;
    bool ended = false;
    bool too_long = false;
    if (!in.next(first, ended, too_long)) {
      throw JournalError(path + ": empty, not a Korvel journal");
    }
    if (!first.empty() && first.back() == '\r') first.pop_back();
    // A .jsonl journal has no header: its first line is a record already.
    const bool json = first.starts_with("{");
    if (!json && (too_long || (first != kJournalHeader && first != kJournalHeaderWithoutRunId))) {
      throw JournalError(path + ":1: not a Korvel journal (the first line is not its header)");
    }
    // Runs sharing the file interleave: each record names its run.
    const std::size_t columns =
        first == kJournalHeader ? kJournalColumns : kJournalColumnsWithoutRunId;

    // One line ahead: a damaged line is forgiven when it is the last or a run follows it.
    std::string line;
    bool line_ended = false;
    bool line_too_long = false;
    bool have = json || in.next(line, line_ended, line_too_long);
    if (json) {
      line = first;
      line_ended = ended;
      line_too_long = too_long;
    }
    std::string ahead;
    std::string station;
    for (std::size_t number = json ? 1 : 2; have; ++number) {
      bool ahead_ended = false;
      bool ahead_too_long = false;
      const bool more = in.next(ahead, ahead_ended, ahead_too_long);
      const std::string where = path + ":" + std::to_string(number);
      const bool last = !more;
      std::optional<JournalRecord> r;
      if (!line_too_long) {
        r = json ? parse_journal_json(line, &station) : parse_journal_line(line, columns);
      }
      std::string fault = !r ? "not a whole record" : fault_of(*r);
      if (fault.empty() && last && !line_ended) fault = "no line end";
      // A run that a power cut interrupted ends in a damaged line; the next run follows.
      const bool before_a_run =
          more && (json ? ahead.starts_with(R"({"record":"run")") : ahead.starts_with("run,"));
      if (!fault.empty()) {
        if (!last && !before_a_run) throw JournalError(where + ": damaged record (" + fault + ")");
        out.warnings.push_back(where + ": damaged " + (last ? "last line" : "end of a run") +
                               " skipped (" + fault + ")");
      } else {
        take_record(*r, station, where, out, open_runs, visitor);
      }
      line.swap(ahead);
      line_ended = ahead_ended;
      line_too_long = ahead_too_long;
      have = more;
    }
  }
  return out;
}

}  // namespace korvel
