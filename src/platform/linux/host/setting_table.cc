/*
 * Holds one constant array of settings and answers questions about it: the whole table, the row of
 * a key, the environment variable of a key, and whether a value given for a key is a path. The
 * array is checked while compiling, so a malformed row stops the build before any lookup can meet
 * it. The path test goes through the same lookup by key as outside callers use. Nothing here
 * changes at run time, so the functions need no order of calls, and the span and row pointers
 * handed out stay valid for the whole run.
 */
#include "platform/linux/host/setting_table.h"

#include <algorithm>
#include <cctype>

namespace korvel {

namespace {

// The order is visible to users, because setting_keys() copies it into the unknown-key message. A
// row that leaves out `.path` gets SettingPath::no, so a leading "~/" in its value stays as
// written. Ranges in these texts are only words: the bounds applied to `hold`, for example, are
// kShortestHold and kLongestHold in settings.h, and the two must change together.
constexpr SettingRow kSettings[] = {
    {.key = "com1",
     .help = "the line of `/1`",
     .values = "a serial device, `tcp:HOST:PORT`, `rigctld:HOST[:PORT]` or `gqrx:HOST[:PORT]`",
     .default_text = "`/dev/ttyS0`",
     .path = SettingPath::yes},
    {.key = "com2",
     .help = "the line of `/2`",
     .values = "as `com1`",
     .default_text = "`/dev/ttyS1`",
     .path = SettingPath::yes},
    {.key = "lpt1",
     .help = "the printer",
     .values = "a device or a file (appended to), or `|command` to pipe each printout to",
     .default_text = "`|lp` when `lp` is on `PATH`, else `/dev/lp0`",
     .path = SettingPath::unless_command},
    {.key = "journal",
     .help = "a journal of every run, hit, save and end of a scan",
     .values = "a CSV file, or JSON lines for a name ending in `.jsonl`",
     .default_text = "none",
     .path = SettingPath::yes},
    {.key = "reconnect",
     .help = "how long a `tcp:`, `rigctld:` or `gqrx:` line that hangs up is dialled again",
     .values = "whole seconds, `0` to `86400`",
     .default_text = "`0`: a hang-up ends the run"},
    {.key = "lockout",
     .help = "frequencies the scan skips; `l` locks out the latest hit",
     .values = "a file, MHz or `LOW-HIGH` a line",
     .default_text = "none",
     .path = SettingPath::yes},
    {.key = "hold",
     .help = "stay on an open squelch until it is closed this long; `n` moves on",
     .values = "seconds, `0.1` to `60`",
     .default_text = "none: each step is one dwell"},
    {.key = "hold_max",
     .help = "the longest a hold lasts, then the scan moves on (a stuck carrier)",
     .values = "seconds, `1` to `86400`",
     .default_text = "none: a hold lasts while the squelch keeps opening"},
    {.key = "priority",
     .help = "channels looked at every `priority_every` seconds while the scan runs",
     .values = "a file, MHz a line, at most 10",
     .default_text = "none",
     .path = SettingPath::yes},
    {.key = "priority_every",
     .help = "the time from one look at the priority channels to the next",
     .values = "seconds, `0.5` to `60`",
     .default_text = "`2`"},
    {.key = "names",
     .help = "names of frequencies and bands, beside a hit in the journal and on the page",
     .values = "a file, `MHz name` or `LOW-HIGH name` a line, a name up to 24 characters",
     .default_text = "none",
     .path = SettingPath::yes},
    {.key = "mqtt",
     .help = "a broker every journal record is published to",
     .values = "`mqtt://[USER[:PW]@]HOST[:PORT][/PREFIX]`, or `mqtts://` for TLS",
     .default_text = "none"},
    {.key = "mqtt_retain",
     .help = "records the broker keeps for a subscriber that comes later",
     .values = "`run`: each run's run record, so that a page opened mid-run knows the plan",
     .default_text = "none: only the status is retained"},
    {.key = "control",
     .help = "take skip, lockout, pause, resume and hold from the mqtt setting's broker",
     .values = "`on`: commands on PREFIX/STATION/command/USER, answered on PREFIX/STATION/ack",
     .default_text = "none: no commands are taken, nothing is subscribed"},
    {.key = "influx",
     .help = "an InfluxDB 1.x database every journal record is written to as a point",
     .values = "`http://[USER[:PW]@]HOST[:PORT]/DATABASE`",
     .default_text = "none"},
    {.key = "audio",
     .help = "the receiver's sound: a clip of every hit is kept",
     .values = "a PulseAudio or PipeWire source's name, or `default`",
     .default_text = "none: no sound is kept"},
    {.key = "clips",
     .help = "the folder the clips are written to, a folder a day",
     .values = "a folder, made when missing",
     .default_text = "`clips/` beside the journal, else in the current folder",
     .path = SettingPath::yes},
    {.key = "clip_max",
     .help = "the longest clip; a longer hold's clip is cut there",
     .values = "seconds, `5` to `3600`",
     .default_text = "`120`"},
    {.key = "stream",
     .help = "the receiver's sound sent live to an Icecast server while a channel is on air",
     .values = "`icecast://USER:PW@HOST[:PORT]/MOUNT`; needs `audio`",
     .default_text = "none"},
    {.key = "station",
     .help = "the station's name in topics and JSON records",
     .values = "no `/`, `+` or `#`",
     .default_text = "the host name up to its first dot"},
};

// An even count stands for pairing: "`on` or `off`" has four and passes, "`on" has one and fails.
// A text without backticks counts zero and passes too.
constexpr bool backticks_paired(std::string_view text) {
  return std::count(text.begin(), text.end(), '`') % 2 == 0;
}

/// What a row must be for every page to show it: a lower-case key, texts whose
/// code spans close.
constexpr bool well_formed(const SettingRow& row) {
  // The key needs this test for emptiness, since the loop over its characters would accept an
  // empty one.
  if (row.key.empty() || row.help.empty() || row.values.empty() || row.default_text.empty()) {
    return false;
  }
  for (const char c : row.key) {
    // Upper case must stay out because setting_variable() folds case: "Hold" and "hold" would pass
    // as different keys yet share KORVEL_HOLD.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return backticks_paired(row.help) && backticks_paired(row.values) &&
         backticks_paired(row.default_text);
}

constexpr bool table_well_formed() {
  for (std::size_t i = 0; i < std::size(kSettings); ++i) {
    if (!well_formed(kSettings[i])) return false;
    // Comparing with earlier rows only still meets each pair once. A duplicate must not pass,
    // because find_setting() stops at the first match and the later row would never be found.
    for (std::size_t j = 0; j < i; ++j) {
      if (kSettings[j].key == kSettings[i].key) return false;
    }
  }
  return true;
}

static_assert(table_well_formed(),
              "every setting has a unique lower-case key, four texts and paired backticks");

}  // namespace

std::span<const SettingRow> setting_table() {
  return kSettings;
}

const SettingRow* find_setting(std::string_view key) {
  // The loop variable has to be a reference: the address returned is that of the array's element,
  // while a copy would be gone on return.
  for (const SettingRow& row : kSettings) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

std::string setting_variable(std::string_view key) {
  std::string name = "KORVEL_";
  // The cast to unsigned char matters where char is signed, as toupper is undefined for negative
  // values other than EOF. Digits and underscores pass unchanged, so "hold_max" gives
  // "KORVEL_HOLD_MAX". The key is not looked up in the table.
  for (const char c : key) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool path_value(std::string_view key, std::string_view value) {
  const SettingRow* row = find_setting(key);
  if (row == nullptr) return false;
  switch (row->path) {
    case SettingPath::yes:
      return true;
    case SettingPath::unless_command:
      // For `lpt1`, "|lp" is a command and gives false, while "/dev/lp0" gives true.
      return !value.starts_with('|');
    case SettingPath::no:
      break;
  }
  return false;
}

std::string plain_text(std::string_view marked) {
  std::string out;
  for (const char c : marked) {
    if (c != '`') out += c;
  }
  return out;
}

}  // namespace korvel
