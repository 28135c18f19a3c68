// One line of the journal: a CSV record with the same columns for every kind.
//
// A run record opens each scan, a hit record follows every hit the scan logs,
// a save record every result file a key saved, and an end record closes the
// run; a line record marks a network line lost and back (with the reconnect
// setting); a lockout record a frequency the scan skips from then on (with the
// lockout setting). Columns a kind does not use stay empty, so one header serves them all
// and a spreadsheet or pandas reads the file as one table. Every record names
// its run by the run's id, so runs that share a file may interleave; a journal
// begun without the run_id column keeps that form.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

enum class JournalColumn : std::size_t {
  record,         ///< run, hit, save, line, lockout or end
  time,           ///< local ISO 8601 date and time with the UTC offset
  version,        ///< run: Korvel's version
  port,           ///< run: COM1 or COM2 and its setting, "COM1=/dev/ttyUSB0"
  start_mhz,      ///< run: the range's start (file form); empty for a scan file
  stop_mhz,       ///< run: the range's stop
  step_khz,       ///< run: the range's step
  scan_file,      ///< run: the scan file's name; empty for a range; save: the file name typed
  count,          ///< run: the number of frequencies
  mode,           ///< run: FM, FMN, USB or LSB
  dwell_ms,       ///< run: the dwell per frequency; hit with the hold setting: its time on air
  frequency_mhz,  ///< hit, lockout: the frequency in the result files' form, 145.010
  frequency_khz,  ///< hit, lockout: the frequency exactly as the scan held it, 145012.5
  smeter,         ///< hit: the S-meter reading
  pass,           ///< hit, save, line, lockout: the pass number; end: the pass count
  action,         ///< save: the key, S, W, F or Y; line: lost or back; lockout: file or key
  ended,          ///< end: esc, signal or error
  code,           ///< end: the error code
  message,        ///< end: the error message
  lost,           ///< end: records that could not be written
  run_id,         ///< every record: its run's id, 16 hex digits
};
inline constexpr std::size_t kJournalColumns = 21;
/// Journals begun before the run_id column: the same columns less the last.
inline constexpr std::size_t kJournalColumnsWithoutRunId = 20;

/// The header line's text (without the line end).
extern const std::string_view kJournalHeader;
/// The header of a journal without the run_id column.
extern const std::string_view kJournalHeaderWithoutRunId;

using JournalRecord = std::array<std::string, kJournalColumns>;

inline std::string& field(JournalRecord& r, JournalColumn c) {
  return r[static_cast<std::size_t>(c)];
}
inline const std::string& field(const JournalRecord& r, JournalColumn c) {
  return r[static_cast<std::size_t>(c)];
}

/// The record's first `columns` fields as one CSV line ending in "\n"; fields
/// with a comma or a quote are quoted.
std::string journal_line(const JournalRecord& r, std::size_t columns = kJournalColumns);

/// The fields of one line (without its line end); nothing when it is not a
/// whole record of `columns` fields (unbalanced quote, wrong field count).
/// Columns past `columns` stay empty.
std::optional<JournalRecord> parse_journal_line(std::string_view line,
                                                std::size_t columns = kJournalColumns);

}  // namespace korvel
