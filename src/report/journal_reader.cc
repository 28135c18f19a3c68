#include "report/journal_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>
#include <thread>
#include <utility>

#include "base/iso_time.h"
#include "base/parse_number.h"
#include "journal/journal_json.h"
#include "report/block_reading.h"
#include "report/hit_digest.h"
#include "report/mapped_file.h"
#include "report/parsed_line.h"

namespace korvel {
namespace {

using C = JournalColumn;

}  // namespace

/// The record kinds a journal holds; any other is refused. A new kind is one entry.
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
        {"command", Role::moment, true},  // a command from the broker, done or refused
};

const RecordKind* kind_named(std::string_view name) {
  for (const RecordKind& k : kRecordKinds) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

namespace {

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

JournalRecord record_of(const Fields& f) {
  JournalRecord r;
  for (std::size_t i = 0; i < kJournalColumns; ++i) r[i] = std::string(f[i]);
  return r;
}

/// "FILE:LINE", for a message.
std::string place(const std::string& path, std::size_t line) {
  return path + ":" + std::to_string(line);
}

/// Run id -> index in Journals::runs, from its run record to its end record. A
/// journal without run ids has one open run at most, under "".
using OpenRuns = std::map<std::string, std::size_t, std::less<>>;

/// Takes the parsed lines of one file in order: a new run, a record of the
/// open run it names, or a damaged line, forgiven when it is the last or a run
/// follows it (the write a power cut interrupted).
class RecordTaker {
 public:
  RecordTaker(const std::string& path, Journals& out, OpenRuns& open_runs, JournalVisitor& visitor)
      : path_(path), out_(out), open_runs_(open_runs), visitor_(visitor) {}

  void take(const ParsedLine& p, std::size_t number) {
    if (damaged_) {
      if (!p.starts_run) {
        throw JournalError(place(path_, damaged_->first) + ": damaged record (" + damaged_->second +
                           ")");
      }
      out_.warnings.push_back(place(path_, damaged_->first) + ": damaged end of a run skipped (" +
                              damaged_->second + ")");
      damaged_.reset();
    }
    if (!p.fault.empty()) {
      damaged_.emplace(number, p.fault);  // it waits for the line after it
      return;
    }
    take_record(p, number);
  }

  /// A block in order: whole when it holds only hits of an open run that open
  /// no hold and the visitor can take them so, else line by line.
  void take(const ParsedBlock& block, std::size_t& number) {
    if (block.digest && !damaged_) {
      const auto open = open_runs_.find(block.digest->run_id);
      // Its hits open no hold and end any before them, as one by one they would.
      if (open != open_runs_.end()) out_.runs[open->second].holding.reset();
      if (open != open_runs_.end() && visitor_.hits(out_.runs[open->second], *block.digest)) {
        out_.hits_read += block.digest->hits;
        number += block.lines.size();
        return;
      }
    }
    for (const ParsedLine& p : block.lines) take(p, ++number);
  }

  /// After the last line.
  void finish() {
    if (damaged_) {
      out_.warnings.push_back(place(path_, damaged_->first) + ": damaged last line skipped (" +
                              damaged_->second + ")");
    }
  }

 private:
  void take_record(const ParsedLine& p, std::size_t line) {
    const Checked& c = p.checked;
    if (c.kind->role == Role::opens_run) {
      JournalRun run;
      run.number = static_cast<int>(out_.runs.size()) + 1;
      run.source = place(path_, line);
      run.record = record_of(*p.fields);
      run.started = c.when;
      run.station = std::string(p.station);
      open_runs_.insert_or_assign(std::string(p.run_id), out_.runs.size());  // the same id: afresh
      out_.runs.push_back(std::move(run));
      visitor_.moment(out_.runs.back(), {c.when, 0});
      return;
    }
    const auto open = open_runs_.find(p.run_id);
    if (open == open_runs_.end()) {
      throw JournalError(place(path_, line) + ": " + std::string(c.kind->name) +
                         " record outside a run");
    }
    JournalRun& run = out_.runs[open->second];
    visitor_.moment(run, {c.when, c.pass});
    switch (c.kind->role) {
      case Role::hit:
        run.holding.reset();
        if (c.opens_hold) run.holding = c.when.utc;
        visitor_.hit(run, {c.when, c.khz, c.smeter, c.pass, ++out_.hits_read, c.held_ms,
                           HitKind::hit, c.opens_hold});
        break;
      case Role::hold: {
        JournalHit h{c.when, c.khz, c.smeter, c.pass, ++out_.hits_read, c.held_ms, c.hit_kind};
        if (c.hit_kind == HitKind::hold_end) {
          h.hold_began = run.holding;
          run.holding.reset();
        }
        visitor_.hit(run, h);
        break;
      }
      case Role::save:
        visitor_.save(run, {c.when, c.pass}, std::string(field(*p.fields, C::action)),
                      std::string(field(*p.fields, C::scan_file)));
        break;
      case Role::closes_run:
        run.end = record_of(*p.fields);
        open_runs_.erase(open);
        break;
      case Role::opens_run:
      case Role::moment:
        break;
    }
  }

  const std::string& path_;
  Journals& out_;
  OpenRuns& open_runs_;
  JournalVisitor& visitor_;
  std::optional<std::pair<std::size_t, std::string>> damaged_;  ///< its line and fault
};

/// How the lines after the first read, from the first line; nothing when it
/// is neither a header nor a JSON record.
std::optional<LineForm> line_form(std::string_view first, bool too_long) {
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  // A .jsonl journal has no header: its first line is a record already.
  if (!too_long && first.starts_with("{")) return LineForm{true, kJournalColumns};
  const JournalForm* form = too_long ? nullptr : form_of(first);
  if (form == nullptr) return std::nullopt;
  return LineForm{false, form->columns};
}

std::string not_a_journal(const std::string& path) {
  return path + ":1: not a Korvel journal (the first line is not its header)";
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

namespace {

/// One file read a line at a time on this thread.
void read_streaming(const std::string& path, RecordTaker& taker) {
  LineReader in(path);
  if (!in.is_open()) throw JournalError(path + ": cannot be read");
  std::string_view first;
  bool ended = false;
  bool too_long = false;
  if (!in.next(first, ended, too_long)) throw JournalError(path + ": empty, not a Korvel journal");
  const std::optional<LineForm> form = line_form(first, too_long);
  if (!form) throw JournalError(not_a_journal(path));
  ParsedBlock block;
  if (form->json) {
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    parse_line(first, ended, too_long, *form, block);
    taker.take(block.lines.back(), 1);
  }
  std::size_t number = 1;
  std::string_view line;
  while (in.next(line, ended, too_long)) {
    block.clear();
    parse_line(line, ended, too_long, *form, block);
    taker.take(block.lines.back(), ++number);
  }
  taker.finish();
}

constexpr std::size_t kReleaseBytes = std::size_t{8} << 20;

/// One mapped file read in blocks on `plan.threads` threads, taken in order.
void read_mapped(const std::string& path, MappedFile& file, const ReadingPlan& plan,
                 RecordTaker& taker) {
  const std::string_view bytes = file.bytes();
  const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
  const std::size_t first_end =
      nl == nullptr ? bytes.size()
                    : static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data());
  std::string_view first = bytes.substr(0, first_end);
  const bool too_long = first.size() > kLongestLine;
  if (too_long) first = first.substr(0, kLongestLine);
  const std::optional<LineForm> form = line_form(first, too_long);
  if (!form) throw JournalError(not_a_journal(path));
  if (form->json) {
    ParsedBlock block;
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    parse_line(first, nl != nullptr, too_long, *form, block);
    taker.take(block.lines.back(), 1);
  }
  std::size_t number = 1;
  std::size_t released = 0;
  read_blocks(bytes, first_end + 1, *form, plan.threads, plan.block_bytes,
              [&](const ParsedBlock& block, std::size_t end) {
                taker.take(block, number);
                // Dropped some megabytes at a time: each drop stops every thread a moment.
                if (end - released >= kReleaseBytes) file.release_before(released = end);
              });
  taker.finish();
}

}  // namespace

ReadingPlan default_reading_plan() {
  ReadingPlan plan;
  plan.threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostReadingThreads);
  if (const char* asked = std::getenv("KORVEL_REPORT_THREADS")) {
    const std::optional<unsigned> n = parse_number<unsigned>(asked);
    if (n && *n >= 1 && *n <= kMostReadingThreads) plan.threads = *n;
  }
  return plan;
}

Journals read_journals(const std::vector<std::string>& paths, JournalVisitor& visitor) {
  return read_journals(paths, visitor, default_reading_plan());
}

Journals read_journals(const std::vector<std::string>& paths, JournalVisitor& visitor,
                       const ReadingPlan& plan) {
  Journals out;
  OpenRuns open_runs;
  for (const std::string& path : paths) {
    RecordTaker taker(path, out, open_runs, visitor);
    // On one thread a file is read a line at a time; so is a file that cannot be mapped.
    std::optional<MappedFile> mapped =
        plan.threads > 1 ? MappedFile::open(path) : std::optional<MappedFile>();
    if (mapped) {
      read_mapped(path, *mapped, plan, taker);
    } else {
      read_streaming(path, taker);
    }
  }
  return out;
}

}  // namespace korvel
