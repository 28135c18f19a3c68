// ISO 8601 dates and times: what is written reads back, and what is not one is refused.
#include "base/iso_time.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

using namespace std::chrono;

// Each row goes both ways: the parts are written and compared with the text, then that text is
// parsed and compared with the parts. In the first row 3723 s is 1 * 3600 + 2 * 60 + 3, so
// 01:02:03; in the third -330 minutes is 5 * 60 + 30 west of UTC, so -05:30.
TEST(IsoTimeTest, WritesDateTimeOffsetAndDayTime) {
  struct Case {
    sys_days date;
    seconds time;
    minutes offset;
    std::string text;
  };
  for (const Case& c : {
           Case{sys_days{2026y / 12 / 24}, 3723s, 60min, "2026-12-24T01:02:03+01:00"},
           Case{sys_days{2027y / 1 / 1}, 0s, 0min, "2027-01-01T00:00:00+00:00"},
           Case{sys_days{1999y / 2 / 28}, 86399s, -330min, "1999-02-28T23:59:59-05:30"},
           Case{sys_days{2024y / 2 / 29}, 43200s, 765min, "2024-02-29T12:00:00+12:45"},
       }) {
    EXPECT_EQ(iso_date_time({c.date, c.time, c.offset}), c.text);
    const auto back = parse_iso_date_time(c.text);
    // Ends the test here on a failed parse, since the lines below dereference the optional.
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(back->date, c.date) << c.text;
    EXPECT_EQ(back->time, c.time) << c.text;
    EXPECT_EQ(back->offset, c.offset) << c.text;
  }
}

TEST(IsoTimeTest, UtcTakesTheOffsetOffAcrossTheDay) {
  // 00:30 an hour east of UTC is 23:30 UTC the day before.
  const auto t = parse_iso_date_time("2026-12-25T00:30:00+01:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->utc(), sys_days{2026y / 12 / 24} + 23h + 30min);
  const auto z = parse_iso_date_time("2026-12-24T23:30:00Z");
  ASSERT_TRUE(z);
  // The same moment written in two zones: the date and time fields differ, and only utc() makes
  // them comparable.
  EXPECT_EQ(z->utc(), t->utc());
  EXPECT_EQ(z->offset, 0min);
}

// Times before midnight depend on rounding down, not toward zero: -1 s lies in day -1, and taking
// that day off leaves 86399 s, which is 23:59:59.
TEST(IsoTimeTest, TimeOfDayWrapsWholeDaysAndCutsToTheMinute) {
  struct Case {
    seconds time;
    std::string seconds_text, minutes_text;
  };
  for (const Case& c : {
           Case{0s, "00:00:00", "00:00"},
           Case{86399s, "23:59:59", "23:59"},
           Case{86400s + 61s, "00:01:01", "00:01"},
           Case{-1s, "23:59:59", "23:59"},  // before midnight: the day before's clock
           Case{-86400s * 3 + 7200s, "02:00:00", "02:00"},
       }) {
    EXPECT_EQ(iso_time_of_day(c.time), c.seconds_text) << c.time.count();
    // The minutes overload takes whole minutes, so the caller picks the rounding. floor turns -1 s
    // into -1 min and so 23:59; a duration_cast would cut it to 0 and give 00:00.
    EXPECT_EQ(iso_time_of_day(floor<minutes>(c.time)), c.minutes_text) << c.time.count();
  }
}

TEST(IsoTimeTest, OffsetsAreSignedHoursAndMinutes) {
  EXPECT_EQ(iso_offset(0min), "+00:00");
  // The sign has to come from the whole offset, because the hour part is 0 here and carries none.
  EXPECT_EQ(iso_offset(-30min), "-00:30");
  EXPECT_EQ(iso_offset(-600min), "-10:00");
  EXPECT_EQ(iso_offset(345min), "+05:45");
  // Reading has the same trap: the minus applies to hours and minutes together, -(0 * 60 + 30).
  EXPECT_EQ(parse_iso_offset("-00:30"), -30min);
  EXPECT_EQ(parse_iso_offset("Z"), 0min);
}

// Each text breaks one rule of the form, and the parser must return nothing rather than a
// corrected or partial value.
TEST(IsoTimeTest, RefusesWhatIsNotADateAndTime) {
  for (const char* text : {
           "",
           "2026-12-24",                  // no time
           "2026-12-24T01:02:03",         // no offset
           "2026-12-24 01:02:03+01:00",   // blank for T
           "2026-12-24T01:02:03+0100",    // offset without its colon
           "2026-12-24T01:02:03+01:60",   // 60 minutes
           "2026-12-24T01:02:03+01:00x",  // something after
           "2026-12-24T01:02:03z",
           "2026-13-01T00:00:00Z",  // month 13
           "2026-02-29T00:00:00Z",  // not a leap year
           "2026-12-24T24:00:00Z",
           "2026-12-24T23:60:00Z",
           "2026-12-24T23:59:61Z",
           "+202-12-24T01:02:03Z",  // a sign is not a digit
           "2026-1-024T01:02:03Z",
           "2026-12-24T 1:02:03Z",
       }) {
    EXPECT_FALSE(parse_iso_date_time(text)) << text;
  }
  // A second of 60 is let through and counts as 86400 s since midnight, while the 61 above is
  // refused.
  EXPECT_TRUE(parse_iso_date_time("2016-12-31T23:59:60Z"));  // a leap second
}

TEST(IsoTimeTest, TheLocalFormHasNoOffset) {
  const auto t = parse_iso_local_date_time("2026-12-24T22:00:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->date, sys_days{2026y / 12 / 24});
  EXPECT_EQ(t->time, 22h);
  // The length must be exactly 19 characters, so a trailing Z is refused rather than ignored, and
  // so is a time without its seconds.
  EXPECT_FALSE(parse_iso_local_date_time("2026-12-24T22:00:00Z"));
  EXPECT_FALSE(parse_iso_local_date_time("2026-12-24T22:00"));
}

TEST(IsoTimeTest, DatesAloneReadBackAndMustBeOnTheCalendar) {
  // Day arithmetic on sys_days crosses month and year ends: 24 days before the 24th is the last
  // day of November.
  EXPECT_EQ(iso_date(sys_days{2026y / 12 / 24} - days{24}), "2026-11-30");
  EXPECT_EQ(iso_date(sys_days{2027y / 1 / 1} - days{1}), "2026-12-31");
  EXPECT_EQ(parse_iso_date("2024-02-29"), sys_days{2024y / 2 / 29});
  // Well formed but not on the calendar, unlike the two below, which fail on their length and
  // their separators.
  EXPECT_FALSE(parse_iso_date("2024-02-30"));
  EXPECT_FALSE(parse_iso_date("2024-02-2"));
  EXPECT_FALSE(parse_iso_date("2024/02/20"));
}

}  // namespace
}  // namespace korvel
