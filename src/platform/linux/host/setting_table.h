// The table of settings, one row each: the keys the configuration file takes,
// their variables, which values are paths, and the words that --help, the
// manual and the guide show for them. A new setting is one row here and the
// code that reads it; then scripts/update_settings_docs writes the docs'
// blocks, and the tests ask for its paragraph in the manual's SETTINGS and its
// row in docs/platform.md.
//
// A row's texts mark literal values with backticks (`tcp:HOST:PORT`): the
// guide keeps them as code, the manual sets them in bold, --help drops them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvel {

/// Whether a setting's value is a path, whose leading "~/" in the file is $HOME.
enum class SettingPath {
  no,
  yes,
  unless_command,  ///< a path unless it begins with "|" (a command for sh)
};

struct SettingRow {
  std::string_view key;           ///< the file's key; the variable is KORVEL_ and its upper case
  std::string_view help;          ///< what it does, a few words
  std::string_view values;        ///< what it takes
  std::string_view default_text;  ///< what applies when it is unset (or off)
  SettingPath path = SettingPath::no;
};

/// Every setting, in the order the unknown-key message lists them.
std::span<const SettingRow> setting_table();

/// The row of a key; nullptr for a key the table lacks.
const SettingRow* find_setting(std::string_view key);

/// The environment variable of a key: "com1" -> "KORVEL_COM1".
std::string setting_variable(std::string_view key);

/// True when `value` of the setting `key` is a path (whose "~/" the file expands).
bool path_value(std::string_view key, std::string_view value);

/// A row's text without its backticks, as a terminal shows it.
std::string plain_text(std::string_view marked);

}  // namespace korvel
