#include "platform/linux/host/setting_help.h"

#include <algorithm>
#include <vector>

namespace korvel {

namespace {

constexpr std::size_t kColumns = 80;
/// Beyond this the column beside the keys is too narrow for the text.
constexpr std::size_t kWidestIndent = 40;
constexpr std::size_t kIndentBelow = 6;

/// `text` broken at blanks into lines of at most `width` (a longer word alone).
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string paragraph(std::string_view text) {
  std::string out;
  for (const std::string& line : wrap(text, kColumns)) out += line + "\n";
  return out;
}

/// "com1, lpt1 (not a |command) and journal": the keys whose value is a path.
std::string path_keys(std::span<const SettingRow> rows) {
  std::vector<std::string> keys;
  for (const SettingRow& row : rows) {
    if (row.path == SettingPath::no) continue;
    keys.emplace_back(row.key);
    if (row.path == SettingPath::unless_command) keys.back() += " (not a |command)";
  }
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += i + 1 == keys.size() ? " and " : ", ";
    out += keys[i];
  }
  return out;
}

}  // namespace

std::string settings_help_block(std::span<const SettingRow> rows) {
  std::string intro =
      "Settings: the environment variable, else \"key = value\" in the file "
      "$XDG_CONFIG_HOME/korvel/korvel.conf (default ~/.config/korvel/korvel.conf). "
      "The value off is as if unset: KORVEL_JOURNAL=off runs without the file's "
      "journal (a file named off is ./off).";
  if (const std::string paths = path_keys(rows); !paths.empty()) {
    intro += " In the file a leading ~/ is the home directory in " + paths + ".";
  }
  std::string out = paragraph(intro);
  std::size_t key_width = 0;
  std::size_t variable_width = 0;
  for (const SettingRow& row : rows) {
    key_width = std::max(key_width, row.key.size());
    variable_width = std::max(variable_width, setting_variable(row.key).size());
  }
  // Two blanks before the key, two after it and after the variable; with keys
  // too long for a column of text beside them, the text goes under each.
  std::size_t indent = 2 + key_width + 2 + variable_width + 2;
  const bool text_below = indent > kWidestIndent;
  if (text_below) indent = kIndentBelow;
  for (const SettingRow& row : rows) {
    const std::string text = plain_text(row.help) + ": " + plain_text(row.values) + "; default " +
                             plain_text(row.default_text);
    std::string head = "  " + std::string(row.key);
    head.resize(2 + key_width + 2, ' ');
    head += setting_variable(row.key);
    if (text_below) {
      out += head + "\n";
      head.clear();
    }
    head.resize(indent, ' ');
    const std::vector<std::string> lines = wrap(text, kColumns - indent);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += (i == 0 ? head : std::string(indent, ' ')) + lines[i] + "\n";
    }
  }
  return out;
}

}  // namespace korvel
