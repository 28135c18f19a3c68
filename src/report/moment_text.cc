/*
 * Turns a typed moment into UTC seconds in two steps. parse_moment_text sorts the text into a kind
 * by its sign and length, needing neither clock nor zone; resolve_moment later combines that with
 * the now, start and offset of a MomentZone. With a journal offset the conversion is plain
 * subtraction, otherwise it goes through the C library's rules for the machine's zone. Text that
 * fits no form gives nothing.
 */
#include "report/moment_text.h"

#include <time.h>

#include "base/iso_time.h"

namespace korvel {
namespace {

constexpr int64_t kDay = 86400;

/// "1h30m", "2d", "90s": the seconds; nothing for anything else.
std::optional<int64_t> duration(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t total = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    int64_t n = 0;
    const std::size_t digits_from = i;
    // Nine digits at most keep `n * scale` far inside int64_t; a tenth digit is taken as the unit
    // and refused.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits_from < 9) {
      n = n * 10 + (text[i++] - '0');
    }
    if (i == digits_from || i >= text.size()) return std::nullopt;
    const char unit = text[i++];
    const int64_t scale = unit == 'd'   ? kDay
                          : unit == 'h' ? 3600
                          : unit == 'm' ? 60
                          : unit == 's' ? 1
                                        : 0;
    if (scale == 0) return std::nullopt;
    // Parts simply add up: "1h30m" gives 3600 + 1800 = 5400.
    total += n * scale;
  }
  return total;
}

/// Seconds since 1970 of a local date and time in the machine's zone.
std::optional<int64_t> machine_local(int64_t local) {
  // Treats the local seconds as if they were UTC, only to split them into calendar fields; floor
  // keeps times before 1970 on the right day.
  const std::chrono::sys_seconds t{std::chrono::seconds{local}};
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  const int64_t s = (t - day).count();
  tm parts{};
  parts.tm_year = static_cast<int>(ymd.year()) - 1900;
  parts.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  parts.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  parts.tm_hour = static_cast<int>(s / 3600);
  parts.tm_min = static_cast<int>(s / 60 % 60);
  parts.tm_sec = static_cast<int>(s % 60);
  // Negative lets mktime decide whether summer time applies.
  parts.tm_isdst = -1;
  const time_t r = mktime(&parts);
  if (r == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(r);
}

/// The machine's offset east of UTC at `utc`, in seconds.
int64_t machine_offset(int64_t utc) {
  const auto t = static_cast<time_t>(utc);
  tm parts{};
  localtime_r(&t, &parts);
  return parts.tm_gmtoff;
}

}  // namespace

std::optional<MomentText> parse_moment_text(std::string text) {
  MomentText m;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    const auto d = duration(text.substr(1));
    if (!d) return std::nullopt;
    m.kind = text[0] == '-' ? MomentText::Kind::before_now : MomentText::Kind::after_start;
    m.seconds = *d;
    return m;
  }
  if (text.size() == 5 || text.size() == 8) {  // a time of day alone
    if (text.size() == 5) text += ":00";
    const auto t = parse_iso_time_of_day(text);
    if (!t) return std::nullopt;
    m.kind = MomentText::Kind::time_of_day;
    m.seconds = t->count();
    return m;
  }
  // "2026-12-24" grows to 16 characters here, so the step below also adds its seconds.
  if (text.size() == 10) text += "T00:00";  // a date alone: its midnight
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  // Seconds may be left out: 2026-12-24T22:00 and 2026-12-24T22:00+01:00.
  if (text.size() >= 16 && (text.size() == 16 || text.find_first_of("+-Z", 16) == 16)) {
    text.insert(16, ":00");
  }
  if (const auto t = parse_iso_date_time(text)) {
    m.utc = t->utc().time_since_epoch().count();
    return m;
  }
  const auto local = parse_iso_local_date_time(text);
  if (!local) return std::nullopt;
  m.kind = MomentText::Kind::local;
  m.local = (local->date + local->time).time_since_epoch().count();
  return m;
}

std::optional<int64_t> resolve_moment(const MomentText& m, const MomentZone& zone) {
  using K = MomentText::Kind;
  switch (m.kind) {
    case K::absolute:
      return m.utc;
    case K::before_now:
      return zone.now - m.seconds;
    case K::after_start:
      return zone.start.value_or(zone.now) + m.seconds;
    case K::local:
      // Offsets count east of UTC: 22:00 at +60 minutes is 21:00 UTC.
      if (zone.offset_minutes) return m.local - int64_t{*zone.offset_minutes} * 60;
      return machine_local(m.local);
    case K::time_of_day: {
      // The first such time from the selection's start (today without one).
      const int64_t from = zone.start.value_or(zone.now);
      const int64_t offset =
          zone.offset_minutes ? int64_t{*zone.offset_minutes} * 60 : machine_offset(from);
      const int64_t local_from = from + offset;
      // Rounds down to local midnight; plain division would round negative values up towards 1970.
      const int64_t day = (local_from >= 0 ? local_from : local_from - kDay + 1) / kDay * kDay;
      int64_t local = day + m.seconds;
      // With a start at 22:00, 06:33 means the next morning; without a start it stays today.
      if (zone.start && local < local_from) local += kDay;
      if (zone.offset_minutes) return local - offset;
      // Converted afresh, as the machine's offset may have changed between `from` and the result.
      return machine_local(local);
    }
  }
  return std::nullopt;
}

}  // namespace korvel
