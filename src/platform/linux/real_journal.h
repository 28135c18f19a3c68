// The journal file on the host: opened once before the port, only appended to.
//
// Each record goes out in one write(2) on an O_APPEND descriptor, so runs that
// share the file never interleave inside a line; a write the disk cut short is
// taken back, so a full disk leaves no half record in the middle of the file;
// a file a power cut left inside a record gets that line ended first.
// fdatasync(2) pushes the records to the disk when the journal asks.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/journal_sink.h"

namespace korvel {

/// Opens the journal at `path`, creating it (mode 0644 less the umask) when
/// missing. A file that is not empty must start with `header`. On failure:
/// nullptr, and the reason ("No such file or directory") in `reason`.
std::unique_ptr<JournalSink> open_journal_file(const std::string& path, std::string_view header,
                                               std::string& reason);

}  // namespace korvel
