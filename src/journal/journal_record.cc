/*
 * Writes a record as one CSV line and reads such a line back. Quoting on the way out and the
 * strict parse on the way in follow the same rules, so fields survive the round trip, except that
 * line ends become spaces.
 */
#include "journal/journal_record.h"

namespace korvel {
namespace {

// Quotes only when needed: `say "hi", ok` becomes `"say ""hi"", ok"`.
std::string csv_field(const std::string& value) {
  std::string v;
  for (const char c : value) v += (c == '\r' || c == '\n') ? ' ' : c;  // one record, one line
  if (v.find_first_of(",\"") == std::string::npos) return v;
  std::string quoted = "\"";
  for (const char c : v) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string journal_line(const JournalRecord& r, std::size_t columns) {
  std::string line;
  for (std::size_t i = 0; i < columns && i < r.size(); ++i) {
    if (i > 0) line += ',';
    line += csv_field(r[i]);
  }
  return line + '\n';
}

// Expects no line feed; one left on would end up in the last value.
std::optional<JournalRecord> parse_journal_line(std::string_view line, std::size_t columns) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  JournalRecord r;
  std::size_t column = 0;
  std::size_t i = 0;
  for (;;) {
    // Checked before storing, so a line with too many fields cannot write past the record.
    if (column >= columns || column >= kJournalColumns) return std::nullopt;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return std::nullopt;  // the closing quote never came
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += line[i++];
      }
      if (i < line.size() && line[i] != ',') return std::nullopt;
    } else {
      const std::size_t end = line.find(',', i);
      const std::size_t stop = end == std::string_view::npos ? line.size() : end;
      value = std::string(line.substr(i, stop - i));
      // The writer quotes any field holding a quote, so a bare one marks a damaged line.
      if (value.find('"') != std::string::npos) return std::nullopt;
      i = stop;
    }
    r[column++] = std::move(value);
    // After a final comma the loop runs once more and stores an empty last field.
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  if (column != columns) return std::nullopt;
  return r;
}

}  // namespace korvel
