// The settings block of --help, written from the table of settings so that it
// lists every setting the program reads.
#pragma once

#include <span>
#include <string>

#include "platform/linux/host/setting_table.h"

namespace korvel {

/// Where a setting comes from, what "off" and "~/" do, then one entry a row:
/// the key, its variable, and what it does, takes and defaults to, wrapped
/// within 80 columns.
std::string settings_help_block(std::span<const SettingRow> rows);

}  // namespace korvel
