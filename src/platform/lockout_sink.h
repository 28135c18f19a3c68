// The lockout file on the host: read whole before the scan, then only appended
// to, one whole entry per write, so korvels sharing it leave whole lines; what
// another writer adds is looked for during the scan.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

struct LockoutSink {
  virtual ~LockoutSink() = default;
  /// The file's text as it was read at the start ("" for a file not there yet).
  virtual const std::string& text() = 0;
  /// Appends one whole line in one write (the first creates the file); 0 or an
  /// error code of errors.h.
  virtual int append(std::string_view line) = 0;
  /// The whole lines the file gained since the last look (or the start): ""
  /// when it is unchanged, its whole text when another file took its place.
  virtual std::string added_lines() = 0;
  /// Local date and time now, ISO 8601 with the UTC offset: 2026-12-24T01:02:03+01:00.
  virtual std::string local_date_time() = 0;
};

}  // namespace korvel
