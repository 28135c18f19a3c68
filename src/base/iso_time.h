// ISO 8601 local dates and times with their UTC offset, "2026-12-24T01:02:03+01:00",
// written and read; the date, the time of day and the offset also stand alone.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

/// A local date and time and how far east of UTC its zone is.
struct IsoDateTime {
  std::chrono::sys_days date{};   ///< the local date
  std::chrono::seconds time{};    ///< since local midnight (86400 for a leap second's 60)
  std::chrono::minutes offset{};  ///< east of UTC

  /// The moment in UTC.
  std::chrono::sys_seconds utc() const { return date + time - offset; }
};

namespace iso_detail {

/// The n digits at text[at..]; nothing unless all are digits.
inline std::optional<int> digits(std::string_view text, std::size_t at, std::size_t n) {
  if (text.size() < at + n) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

}  // namespace iso_detail

/// "2026-12-24".
inline std::string iso_date(std::chrono::sys_days day) {
  const std::chrono::year_month_day d{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return text;
}

/// "01:02:03" for a time since midnight (a whole number of days is taken off first).
inline std::string iso_time_of_day(std::chrono::seconds time) {
  using namespace std::chrono;
  const int s = static_cast<int>((time - floor<days>(time)).count());
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600 % 100, s / 60 % 60, s % 60);
  return text;
}

/// "01:02", the time of day to the minute.
inline std::string iso_time_of_day(std::chrono::minutes time) {
  return iso_time_of_day(std::chrono::seconds{time}).substr(0, 5);
}

/// "+01:00", "-05:30"; UTC is "+00:00".
inline std::string iso_offset(std::chrono::minutes offset) {
  const long m = static_cast<long>(offset.count());
  const long a = m < 0 ? -m : m;
  char text[32];
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", m < 0 ? '-' : '+', a / 60, a % 60);
  return text;
}

/// "2026-12-24T01:02:03+01:00".
inline std::string iso_date_time(const IsoDateTime& t) {
  return iso_date(t.date) + "T" + iso_time_of_day(t.time) + iso_offset(t.offset);
}

/// "2026-12-24", a date of the calendar; nothing for any other text.
inline std::optional<std::chrono::sys_days> parse_iso_date(std::string_view text) {
  using namespace std::chrono;
  const auto y = iso_detail::digits(text, 0, 4);
  const auto m = iso_detail::digits(text, 5, 2);
  const auto d = iso_detail::digits(text, 8, 2);
  if (text.size() != 10 || !y || !m || !d || text[4] != '-' || text[7] != '-') return std::nullopt;
  const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*m)},
                           day{static_cast<unsigned>(*d)}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

/// "01:02:03", seconds up to 60 (a leap second); nothing for any other text.
inline std::optional<std::chrono::seconds> parse_iso_time_of_day(std::string_view text) {
  const auto h = iso_detail::digits(text, 0, 2);
  const auto m = iso_detail::digits(text, 3, 2);
  const auto s = iso_detail::digits(text, 6, 2);
  if (text.size() != 8 || !h || !m || !s || text[2] != ':' || text[5] != ':' || *h > 23 ||
      *m > 59 || *s > 60) {
    return std::nullopt;
  }
  return std::chrono::seconds{*h * 3600 + *m * 60 + *s};
}

/// "+01:00", "-05:30" or "Z"; nothing for any other text.
inline std::optional<std::chrono::minutes> parse_iso_offset(std::string_view text) {
  if (text == "Z") return std::chrono::minutes{0};
  const auto h = iso_detail::digits(text, 1, 2);
  const auto m = iso_detail::digits(text, 4, 2);
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' || !h || !m ||
      *m > 59) {
    return std::nullopt;
  }
  return std::chrono::minutes{(text[0] == '-' ? -1 : 1) * (*h * 60 + *m)};
}

/// "2026-12-24T01:02:03" without an offset (the result's offset is 0): the caller
/// knows which zone it is in.
inline std::optional<IsoDateTime> parse_iso_local_date_time(std::string_view text) {
  if (text.size() != 19 || text[10] != 'T') return std::nullopt;
  const auto date = parse_iso_date(text.substr(0, 10));
  const auto time = parse_iso_time_of_day(text.substr(11));
  if (!date || !time) return std::nullopt;
  return IsoDateTime{*date, *time, {}};
}

/// "2026-12-24T01:02:03+01:00" (or "...Z").
inline std::optional<IsoDateTime> parse_iso_date_time(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  auto t = parse_iso_local_date_time(text.substr(0, 19));
  const auto offset = parse_iso_offset(text.substr(19));
  if (!t || !offset) return std::nullopt;
  t->offset = *offset;
  return t;
}

}  // namespace korvel
