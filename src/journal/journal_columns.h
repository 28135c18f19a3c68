// The journal's columns: one table of their names and JSON kinds, in the order
// of the CSV header. The count, the header line and the JSON form's types all
// come from it, so a column is added by one enumerator and one row.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace korvel {

enum class JournalColumn : std::size_t {
  record,         ///< run, hit, hold, save, line, lockout, output, clip, command or end
  time,           ///< local ISO 8601 date and time with the UTC offset
  version,        ///< run: Korvel's version
  port,           ///< run: COM1 or COM2 and its setting, "COM1=/dev/ttyUSB0"
  start_mhz,      ///< run: the range's start (file form); empty for a scan file
  stop_mhz,       ///< run: the range's stop
  step_khz,       ///< run: the range's step
  scan_file,      ///< run: the scan file's name; empty for a range; save: the file name typed
  count,          ///< run: the number of frequencies
  mode,           ///< run: FM, FMN, USB or LSB
  dwell_ms,       ///< run: the delay per frequency; hold end: its time on air
  frequency_mhz,  ///< hit, hold, lockout: the frequency in the result files' form, 145.010
  frequency_khz,  ///< hit, hold, lockout: the frequency exactly as the scan held it, 145012.5
  smeter,         ///< hit, hold: the S-meter reading
  pass,           ///< hit, hold, save, line, lockout: the pass number; end: the pass count
  action,         ///< save: the key, S, W, F or Y; line: lost or back; lockout: file or key;
                  ///< command: the command's name;
                  ///< hit: hold when it opens a hold; hold: reading or end;
                  ///< output: its setting, mqtt or influx
  ended,          ///< end: esc, signal or error
  code,           ///< end: the error code
  message,        ///< end: the error message; output: what it said; command: by whom, result
  lost,           ///< end: records that could not be written
  run_id,         ///< every record: its run's id, 16 hex digits
};

/// How the JSON form writes a column: text always quoted, a number bare when
/// its text is a JSON number (and quoted when it is not, so nothing is lost).
enum class ColumnKind { text, number };

struct JournalColumnRow {
  JournalColumn column;  ///< the row's own position, checked below
  std::string_view name;
  ColumnKind kind;
};

inline constexpr JournalColumnRow kJournalColumnTable[] = {
    {JournalColumn::record, "record", ColumnKind::text},
    {JournalColumn::time, "time", ColumnKind::text},
    {JournalColumn::version, "version", ColumnKind::text},
    {JournalColumn::port, "port", ColumnKind::text},
    {JournalColumn::start_mhz, "start_mhz", ColumnKind::number},
    {JournalColumn::stop_mhz, "stop_mhz", ColumnKind::number},
    {JournalColumn::step_khz, "step_khz", ColumnKind::number},
    {JournalColumn::scan_file, "scan_file", ColumnKind::text},
    {JournalColumn::count, "count", ColumnKind::number},
    {JournalColumn::mode, "mode", ColumnKind::text},
    {JournalColumn::dwell_ms, "dwell_ms", ColumnKind::number},
    {JournalColumn::frequency_mhz, "frequency_mhz", ColumnKind::number},
    {JournalColumn::frequency_khz, "frequency_khz", ColumnKind::number},
    {JournalColumn::smeter, "smeter", ColumnKind::number},
    {JournalColumn::pass, "pass", ColumnKind::number},
    {JournalColumn::action, "action", ColumnKind::text},
    {JournalColumn::ended, "ended", ColumnKind::text},
    {JournalColumn::code, "code", ColumnKind::number},
    {JournalColumn::message, "message", ColumnKind::text},
    {JournalColumn::lost, "lost", ColumnKind::number},
    {JournalColumn::run_id, "run_id", ColumnKind::text},
};

inline constexpr std::size_t kJournalColumns = std::size(kJournalColumnTable);
static_assert(static_cast<std::size_t>(JournalColumn::run_id) + 1 == kJournalColumns,
              "every column has one row, and run_id is the last");

namespace journal_columns_detail {

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < kJournalColumns; ++i) {
    if (static_cast<std::size_t>(kJournalColumnTable[i].column) != i) return false;
    const std::string_view name = kJournalColumnTable[i].name;
    // A name is one CSV field and one JSON key as it stands: no quoting anywhere.
    if (name.empty() || name.find_first_of(",\"\\\r\n") != std::string_view::npos) return false;
  }
  return true;
}
static_assert(rows_in_order(), "row i of the table is column i, with a plain name");

constexpr std::size_t header_size() {
  std::size_t n = kJournalColumns - 1;  // the commas
  for (const JournalColumnRow& row : kJournalColumnTable) n += row.name.size();
  return n;
}

constexpr std::array<char, header_size()> header_chars() {
  std::array<char, header_size()> out{};
  std::size_t at = 0;
  for (const JournalColumnRow& row : kJournalColumnTable) {
    if (at != 0) out[at++] = ',';
    for (const char c : row.name) out[at++] = c;
  }
  return out;
}

inline constexpr std::array<char, header_size()> kHeaderChars = header_chars();

}  // namespace journal_columns_detail

/// The header line's text (without the line end): the names, joined by commas.
inline constexpr std::string_view kJournalHeader{journal_columns_detail::kHeaderChars.data(),
                                                 journal_columns_detail::kHeaderChars.size()};

/// Journals begun before the run_id column: the same columns less the last.
inline constexpr std::size_t kJournalColumnsWithoutRunId = kJournalColumns - 1;
/// The header of a journal without the run_id column.
inline constexpr std::string_view kJournalHeaderWithoutRunId =
    kJournalHeader.substr(0, kJournalHeader.rfind(','));

/// The CSV header's name of column `c` ("frequency_khz"); empty past the last.
constexpr std::string_view journal_column_name(std::size_t c) {
  return c < kJournalColumns ? kJournalColumnTable[c].name : std::string_view{};
}

}  // namespace korvel
