// One line of the journal: a CSV record with the same columns for every kind
// (journal_columns.h names them).
//
// The kinds of record: run opens each scan, hit follows every hit the scan
// logs, hold (the hold setting only) every reading that changes a held hit's
// row and the hold's end, save every result file written (its key and the
// name typed), lockout every frequency the scan skips from then on, line a
// network line lost and back, output what a live output showed on row 24 (a
// server gone), command each command from the broker (the control setting) and
// what came of it, and end closes the run with how it ended. Columns a kind does
// not use stay empty, so one header serves them all and a spreadsheet or pandas reads
// the file as one table. Every record names its run by the run's id, so runs
// that share a file may interleave; a journal begun without the run_id column
// keeps that form.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "journal/journal_columns.h"

namespace korvel {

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
