// Journals of runs with the lockout and hold settings read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report/journal_reader.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// The lockout records stand on both sides of the hit, one of pass 0 with the action "file" and one
// of pass 2 with "key", so the run has to take them before its first hit as well as after it.
TEST(JournalReaderSteering, LockoutRecordsAreMomentsAndAHoldsHitReadsWithItsTimeOnAir) {
  TempDir dir;
  // The search text is the empty column just before the frequency: replacing its two commas by
  // ",3250," fills that column and leaves the number of columns as it was.
  std::string held = hit("24T22:00:25", "145.500", "145500", 80, 2);
  // The hold's time on air stands in the dwell_ms column, which a hit leaves empty otherwise.
  held.replace(held.find(",,145.500"), 2, ",3250,");
  const Journals j = read_texts(dir, {kHeader + kRun +
                                      record_line("lockout", "2026-12-24T22:00:00+01:00", "0",
                                                  {{JournalColumn::frequency_mhz, "145.010"},
                                                   {JournalColumn::frequency_khz, "145010"},
                                                   {JournalColumn::action, "file"}}) +
                                      held +
                                      record_line("lockout", "2026-12-24T22:00:30+01:00", "2",
                                                  {{JournalColumn::frequency_mhz, "145.500"},
                                                   {JournalColumn::frequency_khz, "145500"},
                                                   {JournalColumn::action, "key"}})});
  EXPECT_TRUE(j.warnings.empty());
  ASSERT_EQ(j.runs.size(), 1u);
  ASSERT_EQ(j.runs[0].hits.size(), 1u);
  EXPECT_EQ(j.runs[0].hits[0].khz, 145500);
  // The run record, two lockouts and the hit make four moments, while the hits above stay at one:
  // a lockout shows that the run was alive but is no hit.
  EXPECT_EQ(j.runs[0].moments.size(), 4u);
}

/// A hold record at "24T22:00:05": a reading, or the end with its time on air `ms`.
std::string hold_line(const std::string& time, double smeter, const std::string& action,
                      const std::string& ms = "") {
  char reading[32];
  // %g writes 40 as "40", without trailing zeros, and its six significant digits fit the 32 bytes
  // whatever the value.
  std::snprintf(reading, sizeof reading, "%g", smeter);
  // The pass is fixed at 2 and the frequency at 145.500 MHz, so a hit meant to open this hold has
  // to carry the same two.
  return record_line("hold", "2026-12-" + time + "+01:00", "2",
                     {{JournalColumn::frequency_mhz, "145.500"},
                      {JournalColumn::frequency_khz, "145500"},
                      {JournalColumn::smeter, reading},
                      {JournalColumn::action, action},
                      {JournalColumn::dwell_ms, ms}});
}

TEST(JournalReaderSteering, AHoldsRecordsFollowItsHitAndItsEndKnowsWhenItBegan) {
  TempDir dir;
  std::string opens = hit("24T22:00:05", "145.500", "145500", 60, 2);
  // The hit is written with pass 2 and an empty action after it; ",2,," becomes ",2,hold,", which
  // sets the action that marks a hit as opening a hold.
  opens.replace(opens.find(",2,,"), 4, ",2,hold,");
  const Journals j = read_texts(
      dir, {kHeader + kRun + opens + hold_line("24T22:00:09", 40, "reading") +
            hold_line("24T22:01:00", 55, "reading") + hold_line("24T22:01:02", 55, "end", "56500") +
            hit("24T22:01:05", "145.600", "145600", 30, 3)});
  EXPECT_TRUE(j.warnings.empty());
  ASSERT_EQ(j.runs.size(), 1u);
  const std::vector<JournalHit>& h = j.runs[0].hits;
  // Hold records share the list with the hits: the opening hit, two readings, the end and the next
  // hit. Whoever counts hits must therefore look at the kind, not at the size.
  ASSERT_EQ(h.size(), 5u);
  EXPECT_TRUE(h[0].opens_hold);
  EXPECT_EQ(h[0].kind, HitKind::hit);
  EXPECT_EQ(h[1].kind, HitKind::hold_reading);
  EXPECT_EQ(h[1].smeter, 40);
  EXPECT_EQ(h[3].kind, HitKind::hold_end);
  // The time on air is the end record's own 56500 ms, not the distance between the records, which
  // is 57 s from 22:00:05 to 22:01:02.
  EXPECT_EQ(h[3].held_ms, 56500);
  EXPECT_EQ(h[3].hold_began, h[0].when.utc);
  EXPECT_FALSE(h[4].opens_hold);
  EXPECT_FALSE(j.runs[0].holding);  // the hold ended
  // The run record and the five hit and hold records.
  EXPECT_EQ(j.runs[0].moments.size(), 6u);
}

TEST(JournalReaderSteering, ADamagedHoldRecordStopsTheReading) {
  struct Case {
    const char* name;
    std::string line;
  };
  // "held" is close to the valid "hold" but is not it, so a misspelt action on a hit must be
  // refused and not read as a plain hit.
  std::string hit_with_action = hit("24T22:00:05", "145.500", "145500", 60, 2);
  hit_with_action.replace(hit_with_action.find(",2,,"), 4, ",2,held,");
  for (const Case& c : {Case{"no action", hold_line("24T22:00:09", 40, "")},
                        Case{"unknown action", hold_line("24T22:00:09", 40, "start")},
                        Case{"an end without its time on air", hold_line("24T22:00:09", 40, "end")},
                        Case{"time on air not a number", hold_line("24T22:00:09", 40, "end", "4s")},
                        Case{"a hit's unknown action", hit_with_action}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Damage before a record of the same run is refused, not skipped as a power cut's last line.
    EXPECT_THROW(read_texts(dir, {kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 60, 2) +
                                  c.line + hit("24T22:01:05", "145.600", "145600", 30, 3)}),
                 JournalError);
  }
}

// The action alone is not enough for a lockout. The hit after it keeps the line from being the
// last of its run, where damage would give a warning and no error.
TEST(JournalReaderSteering, ALockoutRecordWithoutItsFrequencyIsDamaged) {
  TempDir dir;
  EXPECT_THROW(read_texts(dir, {kHeader + kRun +
                                record_line("lockout", "2026-12-24T22:00:00+01:00", "0",
                                            {{JournalColumn::action, "key"}}) +
                                hit("24T22:00:25", "145.500", "145500", 80, 2)}),
               JournalError);
}

}  // namespace
}  // namespace korvel
