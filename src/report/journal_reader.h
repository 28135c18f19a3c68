// Journals read back: runs, each with its hits and the moments of all its
// records, checked line by line.
//
// The reading streams: each file is read once, its lines parsed on every core
// (ReadingPlan), and every record is handed to a visitor in file order, so what korvel-report keeps
// is bounded by the runs and by what its outputs gather, not by the hits. Records name their run by
// its id (journals with the run_id column), so runs that shared a file read as separate runs in the
// order of their run records; a journal without the column holds one run after the other.
//
// A journal is CSV with its header line, or the JSON form (.jsonl: one object
// a line, no header); both read the same.
//
// A line that is not a whole record stops the reading with its file and line,
// except a damaged last line of the file or of a run (the write a power cut
// interrupted, the next run's record on the line after it), which is skipped
// with a warning.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_record.h"

namespace korvel {

/// "FILE:LINE: what is wrong".
struct JournalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// A moment as the journal wrote it: seconds since 1970 UTC and the local text.
struct JournalTime {
  int64_t utc = 0;
  int offset_minutes = 0;  ///< the local time's offset east of UTC
  std::string date;        ///< local "2026-12-24"
  std::string time;        ///< local "hh:mm:ss"
};

/// 2026-12-24T01:02:03+01:00 (or Z); nothing when it is not that form.
std::optional<JournalTime> parse_journal_time(std::string_view text);

/// What a hit record or a hold record says.
enum class HitKind {
  hit,           ///< a hit record: one more hit
  hold_reading,  ///< a hold record: a reading that changed the held hit's row
  hold_end,      ///< a hold record: the hold's end, its last time heard
};

/// A hit record, or a hold record of the hit it follows.
struct JournalHit {
  JournalTime when;
  float khz = 0;  ///< exactly as the scan held it
  float smeter = 0;
  int32_t pass = 0;
  long order = 0;  ///< its place among the hit and hold records of all journals read, from 1
  /// A hold's time on air (dwell_ms): on a hold's end, or on a hit of a journal
  /// written before hold records, which was its whole hold; none otherwise.
  std::optional<int64_t> held_ms = std::nullopt;
  HitKind kind = HitKind::hit;
  bool opens_hold = false;  ///< a hit whose hold records follow
  /// A hold's end: the moment of the hit that opened it, when the run holds it.
  std::optional<int64_t> hold_began = std::nullopt;
  std::string name{};     ///< the frequency's name the record gives ("" for none)
  bool priority = false;  ///< a hit a priority channel gave
};

/// Any record of a run: when, and the pass it names (0 for none).
struct JournalMoment {
  JournalTime when;
  int32_t pass = 0;
};

struct JournalRun {
  int number = 0;       ///< 1, 2, ... over all journals in the order given
  std::string source;   ///< "FILE:LINE" of its run record
  std::string station;  ///< the station its run record names (JSON form); "" in CSV
  JournalRecord record;
  JournalTime started;
  std::vector<JournalHit> hits;        ///< kept only by read_journals(paths)
  std::vector<JournalMoment> moments;  ///< every record of the run, in order; the same
  std::optional<JournalRecord> end;
  /// The hit whose hold is under way (its moment, UTC), until the hold's end.
  std::optional<int64_t> holding;
};

struct Journals {
  std::vector<JournalRun> runs;
  std::vector<std::string> warnings;  ///< "FILE:LINE: damaged last line skipped"
  long hits_read = 0;                 ///< hit and hold records
};

/// A clip record, or the audio output's record of a clip lost (the audio setting).
struct JournalClip {
  int64_t ms = 0;     ///< its length; 0 for a lost one
  bool cut = false;   ///< longer than the longest clip: its end cut off
  bool lost = false;  ///< never written (no sound then, a full disk)
};

struct HitDigest;

/// What a reading hands on, record by record, in the order of the files.
struct JournalVisitor {
  virtual ~JournalVisitor() = default;
  /// Every record of a run (its run record first, with pass 0), as it is read.
  virtual void moment(const JournalRun& run, const JournalMoment& m) {
    (void)run;
    (void)m;
  }
  /// A hit record or a hold record (its kind says which), after its moment.
  virtual void hit(const JournalRun& run, const JournalHit& h) {
    (void)run;
    (void)h;
  }
  /// A save record, after its moment: the key's letter and the file name typed
  /// ("" in journals written before the name was kept).
  virtual void save(const JournalRun& run, const JournalMoment& m, const std::string& action,
                    const std::string& file) {
    (void)run;
    (void)m;
    (void)action;
    (void)file;
  }
  /// A clip record, or a record of a clip lost, after its moment.
  virtual void clip(const JournalRun& run, const JournalMoment& m, const JournalClip& c) {
    (void)run;
    (void)m;
    (void)c;
  }
  /// A block of hits of `run` that follow each other, whole (a reading on
  /// several threads gathers them so): true when taken as their moments and
  /// hits one by one would be; false, and they come one by one.
  virtual bool hits(const JournalRun& run, const HitDigest& d) {
    (void)run;
    (void)d;
    return false;
  }
};

/// How a reading reads: on more than one thread each file is mapped, cut into
/// blocks at line ends and its blocks parsed at once, and the records are still
/// handed on in file order, so every report reads the same.
struct ReadingPlan {
  unsigned threads = 1;
  std::size_t block_bytes = std::size_t{128} * 1024;
};

inline constexpr unsigned kMostReadingThreads = 64;

/// Every core of this machine (64 at most), or KORVEL_REPORT_THREADS (1 to 64) when set.
ReadingPlan default_reading_plan();

/// Reads the journals in order, handing each record to `visitor`; the runs
/// returned keep neither hits nor moments. Throws JournalError.
Journals read_journals(const std::vector<std::string>& paths, JournalVisitor& visitor,
                       const ReadingPlan& plan);
/// The same with default_reading_plan().
Journals read_journals(const std::vector<std::string>& paths, JournalVisitor& visitor);

/// The start of every run record in the journals, in the order read, skimmed
/// without checking the records (the reading proper does). Files that cannot
/// be read give none.
std::vector<JournalTime> run_starts(const std::vector<std::string>& paths);

/// Reads the journals and keeps every hit and moment of each run (for small
/// journals: a report streams instead). Throws JournalError.
Journals read_journals(const std::vector<std::string>& paths);

}  // namespace korvel
