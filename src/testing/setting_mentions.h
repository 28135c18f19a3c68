// What the documents' tests ask of a page: the text under one heading, and the
// settings of a table that the text does not mention.
#pragma once

#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/host/setting_table.h"

namespace korvel::testing {

/// The lines from the one that is `heading` to the next that begins with
/// `next` (or the end); "" when no line is `heading`.
inline std::string_view section(std::string_view text, std::string_view heading,
                                std::string_view next) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line == heading) break;
    start = end == std::string_view::npos ? text.size() : end + 1;
  }
  if (start >= text.size()) return {};
  const std::size_t stop = text.find("\n" + std::string(next), start);
  return text.substr(start,
                     stop == std::string_view::npos ? std::string_view::npos : stop + 1 - start);
}

/// The lines between the line `begin` and the line `end` after it; "" without them.
inline std::string marked_block(std::string_view text, std::string_view begin,
                                std::string_view end) {
  const std::string lines = "\n" + std::string(text) + "\n";
  const std::size_t start = lines.find("\n" + std::string(begin) + "\n");
  if (start == std::string::npos) return "";
  const std::size_t first = start + begin.size() + 2;
  const std::size_t stop = lines.find("\n" + std::string(end) + "\n", first - 1);
  if (stop == std::string::npos) return "";
  return stop < first ? "" : lines.substr(first, stop + 1 - first);
}

/// True when `text` shows the row as the page should.
using Mentions = std::function<bool(std::string_view text, const SettingRow& row)>;

/// The keys of the rows that `text` does not mention.
inline std::vector<std::string> settings_not_in(std::string_view text,
                                                std::span<const SettingRow> rows,
                                                const Mentions& mentions) {
  std::vector<std::string> missing;
  for (const SettingRow& row : rows) {
    if (!mentions(text, row)) missing.emplace_back(row.key);
  }
  return missing;
}

/// A mention that is one string: `make` gives it for the row.
inline Mentions contains(std::function<std::string(const SettingRow&)> make) {
  return [make = std::move(make)](std::string_view text, const SettingRow& row) {
    return text.find(make(row)) != std::string_view::npos;
  };
}

/// --help lists a row as a line that begins with the key and names its variable.
inline bool help_lists(std::string_view text, const SettingRow& row) {
  const std::string start = "\n  " + std::string(row.key) + " ";
  for (std::size_t at = text.find(start); at != std::string_view::npos;
       at = text.find(start, at + 1)) {
    const std::string_view line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    if (line.find(" " + setting_variable(row.key)) != std::string_view::npos) return true;
  }
  return false;
}

/// "(known keys: com1, com2, ...)" as the unknown-key message ends, from the table.
inline std::string known_keys_note() {
  std::string keys;
  for (const SettingRow& row : setting_table()) {
    keys += (keys.empty() ? "" : ", ") + std::string(row.key);
  }
  return "(known keys: " + keys + ")";
}

/// A file of the source tree, whole; "" when it cannot be read.
inline std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace korvel::testing
