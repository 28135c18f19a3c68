// The JSON form of a journal record: one object a line (a .jsonl journal, an
// MQTT message), the same fields as the CSV columns, typed.
//
// Each column's name and kind come from the table of journal_columns.h, the
// one the CSV header comes from. Numbers are written as JSON numbers exactly
// as the CSV holds them ("145.010" stays 145.010, so the form reads back to
// the same text), times are the journal's
// ISO 8601 text with the UTC offset, empty fields are left out, and every
// object carries the station that wrote it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "journal/journal_record.h"

namespace korvel {

/// The record as one JSON object without a line end; "record" is its first key.
std::string journal_json(const JournalRecord& r, std::string_view station);

/// A record read back from one JSON object; nothing when the text is not an
/// object, a text field holds a number or "record" is missing. Unknown keys are
/// skipped. The station's name goes to `station` when given.
std::optional<JournalRecord> parse_journal_json(std::string_view text,
                                                std::string* station = nullptr);

}  // namespace korvel
