// --w's log fed through the shortcut for known rows ends as the scan log's own
// routine, fed every hit, leaves it: rows, counts capped at 999, readings,
// times, and a full log that refuses new frequencies.
#include "report/stored_hit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_machine.h"
#include "report/rebuild.h"
#include "scan/scan_log.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::FakeDiskReportMachine;

/// Hits over 320 frequencies in a scattered order (more than the log's rows),
/// with many on a few of them (past the 999 cap) and readings up and down.
std::vector<JournalHit> scattered_hits() {
  std::vector<JournalHit> hits;
  for (int i = 0; i < 6000; ++i) {
    JournalHit h;
    const int k = i < 1500 ? (i * 37) % 320 : i % 4;
    h.khz = 144000.0f + 12.5f * static_cast<float>(k);
    h.smeter = static_cast<float>((i * 13) % 97) - 20.5f;
    char at[16];
    std::snprintf(at, sizeof at, "%02d:%02d:%02d", 22 + i / 3600, i / 60 % 60, i % 60);
    h.when.time = at;
    hits.push_back(h);
  }
  return hits;
}

std::string text_of(const std::vector<LogRow>& rows) {
  std::string out;
  for (const LogRow& r : rows) {
    out += std::to_string(r.khz) + " " + std::to_string(r.hits) + " " +
           std::to_string(r.smeter_min) + " " + std::to_string(r.smeter_max) + " " + r.first_heard +
           " " + r.last_heard + "\n";
  }
  return out;
}

TEST(StoredHit, TheLogEndsAsTheScanLogsOwnRoutineLeavesIt) {
  FakeMachine fm;
  FakeDiskReportMachine machine(fm);
  const std::vector<JournalHit> hits = scattered_hits();
  LogRebuild shortcut(false, machine);
  for (const JournalHit& h : hits) shortcut.hit(h, "FM");
  const std::string with_shortcut = text_of(shortcut.rows());

  LogRebuild routine(false, machine);  // the same fresh machine, then every hit by the routine
  for (const JournalHit& h : hits) {
    float f = h.khz;
    float v = h.smeter;
    std::string time = h.when.time;
    std::string action = "U";
    std::string mode = "FM";
    float top_page = 7;
    scan_log(f, v, time, action, top_page, mode);
  }
  const std::vector<LogRow> rows = routine.rows();
  EXPECT_EQ(rows.size(), 304u);  // full: later frequencies were refused
  EXPECT_EQ(rows.front().hits, 999);
  EXPECT_EQ(with_shortcut, text_of(rows));
}

TEST(StoredHit, AFrequencyTheLogDoesNotHoldIsLeftToTheRoutine) {
  FakeMachine fm;
  FakeDiskReportMachine machine(fm);
  LogRebuild log(false, machine);
  EXPECT_FALSE(merge_stored_hit(145000, 10, "22:00:00"));
  JournalHit h;
  h.khz = 145000;
  h.smeter = 10;
  h.when.time = "22:00:00";
  log.hit(h, "FM");
  EXPECT_TRUE(merge_stored_hit(145000, 4.5, "22:01:30"));
  EXPECT_FALSE(merge_stored_hit(145025, 4.5, "22:01:30"));
  const std::vector<LogRow> rows = log.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (LogRow{145000, 2, 4, 10, "22:00", "22:01"}));  // 4.5 rounds half to even
}

}  // namespace
}  // namespace korvel
