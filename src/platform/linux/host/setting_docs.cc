/*
 * Turns rows of settings into a markdown table or roff entries and puts them between the markers
 * of a document. with_settings_blocks() goes through the text line by line, finds a block's kind
 * by its begin marker in kKinds, and calls that kind's renderer when the matching end marker
 * comes. The markers and the text outside the blocks are copied unchanged.
 */
#include "platform/linux/host/setting_docs.h"

namespace korvel {

namespace {

/// A table cell: a "|" would end the cell, even inside a code span.
std::string markdown_cell(std::string_view marked) {
  std::string out;
  for (const char c : marked) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string_view path_cell(SettingPath path) {
  switch (path) {
    case SettingPath::yes:
      return "yes";
    case SettingPath::unless_command:
      return "unless a `|command`";
    case SettingPath::no:
      break;
  }
  return "no";
}

/// Roff text: code spans in bold, "-" and "\" as the glyphs, not as roff's.
std::string roff_text(std::string_view marked) {
  std::string out;
  bool code = false;
  for (const char c : marked) {
    if (c == '`') {
      out += code ? "\\fR" : "\\fB";
      code = !code;
    } else if (c == '-') {
      // A plain "-" may be set as a hyphen; the escape gives the minus sign that a reader can copy
      // into a command.
      out += "\\-";
    } else if (c == '\\') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  // A text line beginning with a dot or a quote would be a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A block is closed by the end marker of its own kind only; the other kind's markers inside it are
// dropped as old lines.
struct Kind {
  std::string_view begin;
  std::string_view end;
  std::string (*render)(std::span<const SettingRow>);
};

constexpr Kind kKinds[] = {
    {kMarkdownBegin, kMarkdownEnd, settings_markdown_table},
    {kRoffBegin, kRoffEnd, settings_roff_entries},
};

}  // namespace

std::string settings_markdown_table(std::span<const SettingRow> rows) {
  std::string out =
      "| setting | variable | what it does | values | default | path |\n"
      "|---|---|---|---|---|---|\n";
  for (const SettingRow& row : rows) {
    // The path cell is escaped as well, since the text for unless_command holds a "|".
    out += "| `" + std::string(row.key) + "` | `" + setting_variable(row.key) + "` | " +
           markdown_cell(row.help) + " | " + markdown_cell(row.values) + " | " +
           markdown_cell(row.default_text) + " | " + markdown_cell(path_cell(row.path)) + " |\n";
  }
  return out;
}

std::string settings_roff_entries(std::span<const SettingRow> rows) {
  std::string out;
  for (const SettingRow& row : rows) {
    out += ".TP\n.B " + setting_variable(row.key) + "\n";
    out += roff_text("the `" + std::string(row.key) + "` setting: " + std::string(row.help)) + "\n";
  }
  return out;
}

SettingsDocument with_settings_blocks(std::string_view text, std::span<const SettingRow> rows) {
  SettingsDocument doc;
  const Kind* open = nullptr;  // the kind of the block being replaced
  int begin_line = 0;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The line with its newline, if it has one. Adding 1 to npos would wrap to 0, leaving whole
    // empty and the loop without progress on a last line that has no newline.
    const std::string_view whole = text.substr(0, end == std::string_view::npos ? end : end + 1);
    text.remove_prefix(whole.size());
    ++number;
    if (open != nullptr) {
      if (line != open->end) continue;  // a line of the old block
      // Both renderers end each line they write with a newline, so the end marker that follows
      // stands on a line of its own.
      doc.text += open->render(rows);
      doc.text += whole;
      open = nullptr;
      ++doc.blocks;
      continue;
    }
    // Copied before the search for a begin marker, so that the marker stays and the block can be
    // found again on the next run.
    doc.text += whole;
    for (const Kind& kind : kKinds) {
      if (line != kind.begin) continue;
      open = &kind;
      begin_line = number;
    }
  }
  // The old lines after the unclosed marker were skipped, so doc.text stops at that marker: a
  // caller must look at problem before it uses the text.
  if (open != nullptr) {
    doc.problem = "line " + std::to_string(begin_line) + ": \"" + std::string(open->begin) +
                  "\" has no \"" + std::string(open->end) + "\" after it";
  }
  return doc;
}

}  // namespace korvel
