// The moments --since and --until take, as typed, and what they mean once the
// journals are known: a date and time with or without its offset, a time of
// day alone, or a duration before now or after the selection's start.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace korvel {

struct MomentText {
  enum class Kind {
    absolute,     ///< 2026-12-24T22:00+01:00: `utc`
    local,        ///< 2026-12-24T22:00: `local` seconds since 1970 in the zone meant
    time_of_day,  ///< 06:33: `seconds` since midnight, on the selection's first day
    before_now,   ///< -2h: `seconds` before now
    after_start,  ///< +30m: `seconds` after the selection's start
  };
  Kind kind = Kind::absolute;
  int64_t utc = 0;
  int64_t local = 0;
  int64_t seconds = 0;

  /// Whether the text needs the zone of the journals (it named no offset).
  bool needs_zone() const { return kind == Kind::local || kind == Kind::time_of_day; }
};

/// "2026-12-24T22:00[:SS][+01:00|Z]", "2026-12-24 22:00", "22:00[:SS]",
/// "-2h", "-1h30m", "+45m", "-3d", "-90s"; nothing for any other text.
std::optional<MomentText> parse_moment_text(std::string text);

/// What the moments are resolved against.
struct MomentZone {
  int64_t now = 0;                    ///< seconds since 1970 UTC
  std::optional<int> offset_minutes;  ///< the journals' own offset; none: the machine's
  std::optional<int64_t> start;       ///< the selection's first run start (UTC)
};

/// Seconds since 1970 UTC, or nothing (a local time the machine's zone skips).
std::optional<int64_t> resolve_moment(const MomentText& m, const MomentZone& zone);

}  // namespace korvel
