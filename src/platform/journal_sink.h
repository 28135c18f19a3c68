// Where the journal's records go: a file on the host that is only appended to.
//
// The sink knows nothing of the records: it appends each one whole with one
// write, pushes them to the disk when asked, and tells the local date. Every
// operation that can fail returns 0 or an error code of errors.h; the journal
// above counts what was lost and never stops the scan for it.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

struct JournalSink {
  virtual ~JournalSink() = default;
  /// True while nothing has been written to the file: the header goes first.
  virtual bool empty() = 0;
  /// Appends one whole record in one write.
  virtual int append(std::string_view record) = 0;
  /// Pushes what was appended to the disk.
  virtual int sync() = 0;
  /// Local date and time now, ISO 8601 with the UTC offset: 2026-12-24T01:02:03+01:00.
  virtual std::string local_date_time() = 0;
};

}  // namespace korvel
