// The journal file on the host: opened once before the port, only appended to.
//
// Runs in other processes, also on other machines over NFS, may share the
// file. Each record goes out in one write(2) on an O_APPEND descriptor under
// the file's advisory lock (flock(2)), so records never interleave inside a
// line; the header goes only into a file that is empty under that lock. The
// lock is only ever tried, never waited for: while another process holds it,
// records wait in memory (a bounded number) for the next try, so a reader
// never holds the scan (row 24 says "- Journal locked by another process"); what is still waiting
// at the end gets 2 s more, and close() says on standard error what never reached the file. A write
// the disk cut short is taken back when the file ends with it, so a full disk leaves no half record
// in the middle of the file and never takes away another run's records; a file that ends inside a
// record (a power cut, a writer that does not lock) gets that line ended first. fdatasync(2) pushes
// the records to the disk when the journal asks.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/record_host.h"
#include "platform/record_sink.h"

namespace korvel {

/// The most records kept while another process holds the file's lock; more are lost.
inline constexpr std::size_t kJournalPendingRecords = 10000;

/// Local date and time now, ISO 8601 with the UTC offset: 2026-12-24T01:02:03+01:00.
std::string host_local_date_time();
/// A new run's id: 16 random hex digits.
std::string host_run_id();
/// The two above, as the records of a run ask for them.
RecordHost& host_records();

/// An open journal file and the form its records take.
struct JournalFileOpened {
  std::unique_ptr<RecordSink> sink;
  bool json = false;     ///< a .jsonl file: one JSON object a line, no header
  std::size_t form = 0;  ///< the index in `headers` of the header the file began with
};

/// Opens the journal at `path`, creating it (mode 0644 less the umask) when
/// missing. `headers` are the journal's forms, oldest first: an empty file gets
/// the last; a file that is not empty must start with one of them, and its
/// records keep that form (no more columns than its header has).
/// A path ending in ".jsonl" holds the JSON form instead: no header, one
/// object a line, each naming the station; a file that is not empty must begin
/// with "{". On failure: nothing, and the reason ("No such file or directory") in `reason`.
std::optional<JournalFileOpened> open_journal_file(const std::string& path,
                                                   std::span<const std::string_view> headers,
                                                   std::string& reason);

}  // namespace korvel
