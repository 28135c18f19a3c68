#include "report/journal_reader.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "base/iso_time.h"
#include "base/parse_number.h"
#include "journal/journal_json.h"

namespace korvel {
namespace {

using C = JournalColumn;

/// What the reading does with a record of a kind.
enum class Role {
  opens_run,   ///< starts a run
  hit,         ///< a hit of the open run it names
  hold,        ///< a reading or the end of the hold of that run's hit
  save,        ///< a file a key saved
  closes_run,  ///< ends the run it names
  moment,      ///< only marks a moment (and its pass) of the run it names
};

/// The record kinds a journal holds; any other is refused. A new kind is one entry.
struct RecordKind {
  std::string_view name;
  Role role;
  bool names_pass;  ///< its pass column must hold a pass
};
constexpr RecordKind kRecordKinds[] =
    {
        {"run", Role::opens_run, false},
        {"hit", Role::hit, true},
        {"save", Role::save, true},
        {"line", Role::moment, true},  // a network line lost, back
        {"end", Role::closes_run, true},
        {"lockout", Role::moment, true},  // a frequency locked out, from the file or by the key
        {"output", Role::moment, false},  // what a live output said: a server gone, a login refused
        {"hold", Role::hold, true},       // a held hit's reading or end (the hold setting)
        {"clip", Role::moment, true},     // a hit's sound in a file of the clips folder
};

const RecordKind* kind_named(std::string_view name) {
  for (const RecordKind& k : kRecordKinds) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

/// The forms of journal, told apart by their header: a new form is one entry.
struct JournalForm {
  std::string_view header;
  std::size_t columns;
};

const JournalForm* form_of(std::string_view header) {
  static const JournalForm forms[] = {{kJournalHeader, kJournalColumns},
                                      {kJournalHeaderWithoutRunId, kJournalColumnsWithoutRunId}};
  for (const JournalForm& f : forms) {
    if (f.header == header) return &f;
  }
  return nullptr;
}

/// A record's fields as views into its line (or into `unquoted`).
using Fields = std::array<std::string_view, kJournalColumns>;

std::string_view field(const Fields& f, JournalColumn c) {
  return f[static_cast<std::size_t>(c)];
}

/// Splits a line (without its "\n") into its `columns` fields; false when it is
/// not a whole record. A line with a quote is read by the journal's own parser
/// into `unquoted`; any other is split where it lies, without a copy.
bool split_fields(std::string_view line, std::size_t columns, Fields& f,
                  std::optional<JournalRecord>& unquoted) {
  std::string_view text = line;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.find('"') != std::string_view::npos) {
    unquoted = parse_journal_line(line, columns);
    if (!unquoted) return false;
    for (std::size_t i = 0; i < kJournalColumns; ++i) f[i] = (*unquoted)[i];
    return true;
  }
  // Fields are short: a plain loop beats a search call per field.
  std::size_t column = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ',') continue;
    if (column + 1 >= columns) return false;
    f[column++] = text.substr(from, i - from);
    from = i + 1;
  }
  f[column++] = text.substr(from);
  if (column != columns) return false;
  for (; column < kJournalColumns; ++column) f[column] = {};
  return true;
}

JournalRecord record_of(const Fields& f) {
  JournalRecord r;
  for (std::size_t i = 0; i < kJournalColumns; ++i) r[i] = std::string(f[i]);
  return r;
}

/// A pass: digits only, in range.
std::optional<int32_t> pass_number(std::string_view s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return parse_number<int32_t>(s);
}

/// A hold's milliseconds: digits only, in range.
std::optional<int64_t> held_ms_number(std::string_view s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return parse_number<int64_t>(s);
}

/// A frequency the result files' form can show: above 0, below 10 GHz (four digits of MHz).
bool frequency_khz(std::optional<float> f) {
  return f && std::isfinite(*f) && *f > 0 && *f < 10'000'000;
}

/// A reading the scan log's whole numbers hold once rounded: nan, inf and 32768 do not.
bool smeter_reading(std::optional<float> v) {
  return v && std::isfinite(*v) && std::nearbyint(*v) >= -32768 && std::nearbyint(*v) <= 32767;
}

/// One record, checked once: its kind, moment, pass and a hit's numbers.
struct Checked {
  const RecordKind* kind = nullptr;
  JournalTime when;
  int32_t pass = 0;
  float khz = 0;
  float smeter = 0;
  std::optional<int64_t> held_ms;
  HitKind hit_kind = HitKind::hit;
  bool opens_hold = false;
};

/// Checks one record's fields for its kind; "" when it is sound.
std::string check_record(const Fields& f, Checked& c) {
  c.kind = kind_named(field(f, C::record));
  if (c.kind == nullptr) return "unknown record \"" + std::string(field(f, C::record)) + "\"";
  std::optional<JournalTime> when = parse_journal_time(field(f, C::time));
  if (!when) return "bad time \"" + std::string(field(f, C::time)) + "\"";
  c.when = std::move(*when);
  if (c.kind->role == Role::hit || c.kind->role == Role::hold) {
    const std::optional<float> khz = parse_number<float>(field(f, C::frequency_khz));
    if (!frequency_khz(khz)) return "bad frequency_khz";
    const std::optional<float> smeter = parse_number<float>(field(f, C::smeter));
    if (!smeter_reading(smeter)) return "bad smeter";
    c.khz = *khz;
    c.smeter = *smeter;
    const std::string_view action = field(f, C::action);
    c.hit_kind = HitKind::hit;
    c.opens_hold = false;
    if (c.kind->role == Role::hit) {
      if (!action.empty() && action != "hold") return "bad action";
      c.opens_hold = action == "hold";
    } else if (action == "reading" || action == "end") {
      c.hit_kind = action == "end" ? HitKind::hold_end : HitKind::hold_reading;
    } else {
      return "bad action";
    }
    // A hold's time on air: whole milliseconds, on its end (or an older journal's hit).
    const std::string_view held = field(f, C::dwell_ms);
    c.held_ms.reset();
    if (!held.empty()) {
      c.held_ms = held_ms_number(held);
      if (!c.held_ms) return "bad dwell_ms";
    }
    if (c.hit_kind == HitKind::hold_end && !c.held_ms) return "bad dwell_ms";
  }
  if (c.kind->name == "lockout" && !frequency_khz(parse_number<float>(field(f, C::frequency_khz))))
    return "bad frequency_khz";
  if (c.kind->names_pass) {
    const std::optional<int32_t> pass = pass_number(field(f, C::pass));
    if (!pass) return "bad pass";
    c.pass = *pass;
  }
  return "";
}

/// "FILE:LINE", for a message.
std::string place(const std::string& path, std::size_t line) {
  return path + ":" + std::to_string(line);
}

/// Run id -> index in Journals::runs, from its run record to its end record. A
/// journal without run ids has one open run at most, under "".
using OpenRuns = std::map<std::string, std::size_t, std::less<>>;

/// One sound record: a new run, or a record of the open run it names.
void take_record(const Fields& f, const Checked& c, const std::string& station,
                 const std::string& path, std::size_t line, Journals& out, OpenRuns& open_runs,
                 JournalVisitor& visitor) {
  const std::string_view id = field(f, C::run_id);
  if (c.kind->role == Role::opens_run) {
    JournalRun run;
    run.number = static_cast<int>(out.runs.size()) + 1;
    run.source = place(path, line);
    run.record = record_of(f);
    run.started = c.when;
    run.station = station;
    open_runs.insert_or_assign(std::string(id), out.runs.size());  // the same id again: afresh
    out.runs.push_back(std::move(run));
    visitor.moment(out.runs.back(), {c.when, 0});
    return;
  }
  const auto open = open_runs.find(id);
  if (open == open_runs.end()) {
    throw JournalError(place(path, line) + ": " + std::string(c.kind->name) +
                       " record outside a run");
  }
  JournalRun& run = out.runs[open->second];
  visitor.moment(run, {c.when, c.pass});
  switch (c.kind->role) {
    case Role::hit:
      run.holding.reset();
      if (c.opens_hold) run.holding = c.when.utc;
      visitor.hit(run, {c.when, c.khz, c.smeter, c.pass, ++out.hits_read, c.held_ms, HitKind::hit,
                        c.opens_hold});
      break;
    case Role::hold: {
      JournalHit h{c.when, c.khz, c.smeter, c.pass, ++out.hits_read, c.held_ms, c.hit_kind};
      if (c.hit_kind == HitKind::hold_end) {
        h.hold_began = run.holding;
        run.holding.reset();
      }
      visitor.hit(run, h);
      break;
    }
    case Role::save:
      visitor.save(run, {c.when, c.pass}, std::string(field(f, C::action)),
                   std::string(field(f, C::scan_file)));
      break;
    case Role::closes_run:
      run.end = record_of(f);
      open_runs.erase(open);
      break;
    case Role::opens_run:
    case Role::moment:
      break;
  }
}

}  // namespace

std::optional<JournalTime> parse_journal_time(std::string_view text) {
  const std::optional<IsoDateTime> t = parse_iso_date_time(text);
  if (!t) return std::nullopt;
  // The texts as written: a leap second stays 23:59:60.
  return JournalTime{t->utc().time_since_epoch().count(), static_cast<int>(t->offset.count()),
                     std::string(text.substr(0, 10)), std::string(text.substr(11, 8))};
}

namespace {

constexpr std::size_t kLongestLine =
    std::size_t{64} * 1024;  ///< a record is far shorter: longer is damage
constexpr std::size_t kBlock = std::size_t{64} * 1024;

/// The lines of a file, read a block at a time and handed on where they lie in
/// the block; a line keeps at most kLongestLine bytes (a longer one is marked,
/// and no whole record).
class LineReader {
 public:
  explicit LineReader(const std::string& path)
      : in_(path, std::ios::binary), buffer_(kLongestLine + kBlock, '\0') {}
  bool is_open() const { return static_cast<bool>(in_); }

  /// The next line without its "\n", valid until the next call: false at the
  /// end of the file. `ended` says whether a line end followed it, `too_long`
  /// whether it was cut.
  bool next(std::string_view& line, bool& ended, bool& too_long) {
    too_long = false;
    std::size_t searched = pos_;  // no line end before here
    for (;;) {
      const char* const at = buffer_.data();
      const void* nl = std::memchr(at + searched, '\n', end_ - searched);
      if (nl != nullptr) {
        const auto n = static_cast<std::size_t>(static_cast<const char*>(nl) - (at + pos_));
        line = too_long ? std::string_view(long_) : std::string_view(at + pos_, n);
        if (n > kLongestLine) {
          too_long = true;
          line = line.substr(0, kLongestLine);
        }
        pos_ += n + 1;
        ended = true;
        return true;
      }
      if (end_ - pos_ > kLongestLine) {
        // Longer than a record can be: its start is kept, the rest passed over.
        if (!too_long) long_.assign(at + pos_, kLongestLine);
        too_long = true;
        pos_ = end_;
      }
      // What is left of the line moves to the front and the next block follows it.
      std::memmove(buffer_.data(), at + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
      searched = end_;
      if (!fill()) {
        ended = false;
        if (too_long) {
          line = long_;
          return true;
        }
        line = std::string_view(buffer_.data(), end_);
        pos_ = end_;
        return end_ > 0;
      }
    }
  }

 private:
  bool fill() {
    in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
    const auto n = static_cast<std::size_t>(in_.gcount());
    end_ += n;
    return n > 0;
  }

  std::ifstream in_;
  std::string buffer_;
  std::size_t pos_ = 0;  ///< the next line starts here
  std::size_t end_ = 0;  ///< bytes held
  std::string long_;     ///< the start of a line longer than kLongestLine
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

std::vector<JournalTime> run_starts(const std::vector<std::string>& paths) {
  std::vector<JournalTime> starts;
  for (const std::string& path : paths) {
    LineReader in(path);
    if (!in.is_open()) continue;
    std::string_view line;
    bool ended = false;
    bool too_long = false;
    while (in.next(line, ended, too_long)) {
      if (line.starts_with(R"({"record":"run")")) {  // the JSON form
        const std::optional<JournalRecord> r = parse_journal_json(line);
        if (!r) continue;
        if (const auto t = parse_journal_time((*r)[static_cast<std::size_t>(C::time)]))
          starts.push_back(*t);
        continue;
      }
      if (!line.starts_with("run,")) continue;
      const std::size_t comma = line.find(',', 4);
      if (const auto t = parse_journal_time(line.substr(4, comma - 4))) starts.push_back(*t);
    }
  }
  return starts;
}

Journals read_journals(const std::vector<std::string>& paths) {
  KeepAll keep;
  Journals out = read_journals(paths, keep);
  keep.hand_to(out.runs);
  return out;
}

Journals read_journals(const std::vector<std::string>& paths, JournalVisitor& visitor) {
  Journals out;
  OpenRuns open_runs;
  Fields fields;
  std::optional<JournalRecord> unquoted;
  Checked checked;
  for (const std::string& path : paths) {
    LineReader in(path);
    if (!in.is_open()) throw JournalError(path + ": cannot be read");
    std::string_view first;
    bool ended = false;
    bool too_long = false;
    if (!in.next(first, ended, too_long)) {
      throw JournalError(path + ": empty, not a Korvel journal");
    }
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    // A .jsonl journal has no header: its first line is a record already.
    const bool json = !too_long && first.starts_with("{");
    const JournalForm* form = too_long || json ? nullptr : form_of(first);
    if (!json && form == nullptr) {
      throw JournalError(path + ":1: not a Korvel journal (the first line is not its header)");
    }
    const auto starts_run = [json](std::string_view l) {
      return json ? l.starts_with(R"({"record":"run")") : l.starts_with("run,");
    };
    // A damaged line is forgiven when it is the last or a run follows it (the
    // write a power cut interrupted): it waits for the line after it.
    std::optional<std::pair<std::size_t, std::string>> damaged;
    std::string station;  ///< the station the JSON form names
    const auto take_line = [&](std::string_view line, bool line_ended, bool line_too_long,
                               std::size_t number) {
      if (damaged) {
        if (!starts_run(line)) {
          throw JournalError(place(path, damaged->first) + ": damaged record (" + damaged->second +
                             ")");
        }
        out.warnings.push_back(place(path, damaged->first) + ": damaged end of a run skipped (" +
                               damaged->second + ")");
        damaged.reset();
      }
      unquoted.reset();
      bool whole = false;
      if (line_too_long) {
        whole = false;
      } else if (json) {
        unquoted = parse_journal_json(line, &station);
        whole = unquoted.has_value();
        for (std::size_t i = 0; whole && i < kJournalColumns; ++i) fields[i] = (*unquoted)[i];
      } else {
        whole = split_fields(line, form->columns, fields, unquoted);
      }
      std::string fault = !whole ? "not a whole record" : check_record(fields, checked);
      if (fault.empty() && !line_ended) fault = "no line end";  // only the last line lacks one
      if (!fault.empty()) {
        damaged.emplace(number, std::move(fault));
        return;
      }
      take_record(fields, checked, station, path, number, out, open_runs, visitor);
    };
    std::size_t number = 1;
    if (json) take_line(first, ended, too_long, number);
    std::string_view line;
    while (in.next(line, ended, too_long)) take_line(line, ended, too_long, ++number);
    if (damaged) {
      out.warnings.push_back(place(path, damaged->first) + ": damaged last line skipped (" +
                             damaged->second + ")");
    }
  }
  return out;
}

}  // namespace korvel
