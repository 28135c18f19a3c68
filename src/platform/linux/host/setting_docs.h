// The settings' blocks of the documents, written from the table of settings:
// the guide's table in markdown and the manual's ENVIRONMENT entries in roff.
// A document marks its block with a line before it and a line after it; the
// lines between are the table's, and scripts/update_settings_docs writes them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/linux/host/setting_table.h"

namespace korvel {

/// The markers of a markdown block and of a roff block.
inline constexpr std::string_view kMarkdownBegin = "<!-- settings: begin -->";
inline constexpr std::string_view kMarkdownEnd = "<!-- settings: end -->";
inline constexpr std::string_view kRoffBegin = ".\\\" settings: begin";
inline constexpr std::string_view kRoffEnd = ".\\\" settings: end";

/// A markdown table: setting, variable, what it does, values, default, path.
std::string settings_markdown_table(std::span<const SettingRow> rows);

/// One roff .TP entry a row: the variable, then the setting and what it does.
std::string settings_roff_entries(std::span<const SettingRow> rows);

struct SettingsDocument {
  std::string text;     ///< the document with each block written from the rows
  int blocks = 0;       ///< how many blocks it has
  std::string problem;  ///< "" or which marker lacks its end
};

/// `text` with the lines between each pair of markers written from `rows`.
SettingsDocument with_settings_blocks(std::string_view text, std::span<const SettingRow> rows);

}  // namespace korvel
