// What a selection keeps of the journals, the log rebuilt from its hits, and
// the result files written from that log.
#include "report/rebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_machine.h"
#include "testing/test_journals.h"

namespace korvel {

// Outside the unnamed namespace, in the namespace of LogRow, because gtest finds PrintTo by the
// type of its argument.
void PrintTo(const LogRow& r, std::ostream* o) {
  *o << r.khz << " " << r.hits << " " << r.smeter_min << "-" << r.smeter_max << " " << r.first_heard
     << "-" << r.last_heard;
}

namespace {

using testing::FakeDiskReportMachine;
using testing::hit;
using testing::kHeader;
using testing::kRun;
using testing::read_texts;
using testing::record_line;
using testing::TempDir;

// The result is used unchecked, so the text must be a valid journal time.
int64_t utc(const std::string& text) {
  return parse_journal_time(text)->utc;
}

std::vector<float> khz_of(const Selected& s) {
  std::vector<float> out;
  for (const JournalHit& h : s.hits) out.push_back(h.khz);
  return out;
}

// One pair of journals is read once and selected in several ways; each case lists the hits kept
// and the figures the files take from them.
TEST(SelectRecordsTest, KeepsTheHitsInTimeAndRunAndTheFilesFigures) {
  TempDir dir;
  const std::string run2 =
      "run,2026-12-25T08:00:00+01:00,1.0.0,COM1=,,,,band.dat,3,USB,200,,,,,,,,,\n";
  // Run 1 has hits on passes 1 and 9 and ends on pass 12; run 2, the next morning, has one hit on
  // pass 1. Their modes differ, so the mode shows which run it was taken from.
  const Journals j =
      read_texts(dir, {kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 1) +
                           hit("24T23:30:00", "145.600", "145600", 30, 9) +
                           record_line("end", "2026-12-24T23:40:00+01:00", "12"),
                       kHeader + run2 + hit("25T08:00:01", "1296.200", "1296200", 20, 1)});
  struct Case {
    const char* name;
    Selection selection;
    std::vector<float> khz;
    std::string start, end;
    int32_t passes;
    std::string mode;
  };
  // Passes are added up from the highest pass each run names: 12 + 1 = 13 over both. A later start
  // leaves this at 13, because pass numbers count from the start of the run, while ending at 23:00
  // leaves only pass 1.
  for (const Case& c : {
           Case{"all", {}, {145500, 145600, 1296200}, "22:00:00", "08:00:01", 13, "FM"},
           Case{"run 2", {{}, {}, 2}, {1296200}, "08:00:00", "08:00:01", 1, "USB"},
           Case{"until 23:00",
                {{}, utc("2026-12-24T23:00:00+01:00"), {}},
                {145500},
                "22:00:00",
                "22:00:05",
                1,
                "FM"},
           // The scan had started before: the files start at the first selected record.
           Case{"since 23:00",
                {utc("2026-12-24T23:00:00+01:00"), {}, {}},
                {145600, 1296200},
                "23:30:00",
                "08:00:01",
                13,
                "FM"},
           // Run 1 gives only its end record: the files take run 2's mode, with its hits.
           Case{"since 23:35",
                {utc("2026-12-24T23:35:00+01:00"), {}, {}},
                {1296200},
                "23:40:00",
                "08:00:01",
                13,
                "USB"},
           Case{"one moment",
                {utc("2026-12-24T22:00:05+01:00"), utc("2026-12-24T22:00:05+01:00"), 1},
                {145500},
                "22:00:05",
                "22:00:05",
                1,
                "FM"},
       }) {
    const Selected s = select_records(j, c.selection);
    EXPECT_EQ(khz_of(s), c.khz) << c.name;
    EXPECT_EQ(s.start_time, c.start) << c.name;
    EXPECT_EQ(s.end_time, c.end) << c.name;
    EXPECT_EQ(s.passes, c.passes) << c.name;
    EXPECT_EQ(s.mode, c.mode) << c.name;
  }
  // Two runs each at the last pass a journal may name: the count stops at its largest.
  const Journals big =
      read_texts(dir, {kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 2147483647),
                       kHeader + run2 + hit("25T08:00:01", "1296.200", "1296200", 20, 2147483647)});
  // The sum is 4294967294, too large for int32_t; it is made in 64 bits and then cut to
  // 2147483647.
  EXPECT_EQ(select_records(big, {}).passes, 2147483647);
  const Selected none = select_records(j, {utc("2027-01-01T00:00:00Z"), {}, {}});
  EXPECT_TRUE(none.runs.empty());
  EXPECT_TRUE(none.hits.empty());
}

// Sets just what the rebuild reads: frequency, reading and the time text, one minute apart from
// 22:00. From the twentieth hit on the minutes repeat 22:10 to 22:19, so the times of long lists
// do not rise throughout.
Selected hits_at(const std::vector<std::pair<float, float>>& khz_and_smeter) {
  Selected s;
  s.mode = "FM";
  int second = 0;
  for (const auto& [khz, smeter] : khz_and_smeter) {
    JournalHit h;
    h.khz = khz;
    h.smeter = smeter;
    h.when.time = (second < 600 ? "22:0" : "22:1") + std::to_string(second / 60 % 10) + ":00";
    second += 60;
    s.hits.push_back(h);
  }
  return s;
}

// The same hits go through the scan's own log and through the unlimited map, and both must give
// equal rows.
TEST(RebuildLogTest, TheScanLogAndAllMergeHitsByTheSameRule) {
  // Readings are stored rounded, halves to even: 10.5 is 10 and 11.5 is 12.
  const Selected s = hits_at({{145500, 10.5f}, {144800, 30}, {145500, 11.5f}, {145500, 9.4f}});
  // The readings of 145500 are stored as 10, 12 and 9, so its range is 9 to 12 over three hits,
  // from minute 0 to minute 3. The rows are in order of frequency, not of hearing.
  const std::vector<LogRow> expected = {{144800, 1, 30, 30, "22:01", "22:01"},
                                        {145500, 3, 9, 12, "22:00", "22:03"}};
  FakeMachine fm;
  FakeDiskReportMachine m(fm);
  EXPECT_EQ(rebuild_log(s, false, m), expected);
  EXPECT_EQ(rebuild_log(s, true, m), expected);
}

TEST(RebuildLogTest, AllLiftsTheRowAndHitLimits) {
  std::vector<std::pair<float, float>> many;
  many.reserve(1510);
  // The busy frequency comes first, so it has its row before the table fills up. Its readings run
  // from 10 to 16.
  for (int i = 0; i < 1200; ++i) many.emplace_back(145500, static_cast<float>(10 + i % 7));
  // The step number 60 is 144000 + 60 * 25 = 145500 again, with reading 50. So there are 310
  // different frequencies and not 311, and the busy one gets a hit more and a new maximum.
  for (int i = 0; i < 310; ++i) many.emplace_back(144000.0f + 25.0f * static_cast<float>(i), 50);
  const Selected s = hits_at(many);
  FakeMachine fm;
  FakeDiskReportMachine m(fm);
  const std::vector<LogRow> capped = rebuild_log(s, false, m);
  const std::vector<LogRow> all = rebuild_log(s, true, m);
  ASSERT_EQ(capped.size(), 304u);  // the scan log's 304 rows
  ASSERT_EQ(all.size(), 310u);
  const auto busy = [](const std::vector<LogRow>& rows) {
    for (const LogRow& r : rows) {
      if (r.khz == 145500) return r;
    }
    // An absent frequency gives a row with 0 hits, which fails the checks below.
    return LogRow{};
  };
  // The capped log got the same 1201 hits and stopped counting at 999.
  EXPECT_EQ(busy(capped).hits, 999);
  EXPECT_EQ(busy(all).hits, 1201);  // 1200 and the 145.500 of the 310
  EXPECT_EQ(busy(all).smeter_min, 10);
  EXPECT_EQ(busy(all).smeter_max, 50);
}

// The log is rebuilt once and passed to each write, since write_result_file resets the program
// state before it starts.
TEST(WriteResultFileTest, WritesTheKeysFileOnTheMachinesDisk) {
  // Built in a lambda so that s can be const although three figures are set after hits_at.
  const Selected s = [] {
    Selected made = hits_at({{145500, 10}, {144800, 30}, {145500, 12}});
    made.start_time = "21:59:00";
    made.end_time = "22:03:00";
    made.passes = 4;
    return made;
  }();
  FakeMachine fm;
  FakeDiskReportMachine m(fm);
  const std::vector<LogRow> log = rebuild_log(s, false, m);
  EXPECT_EQ(write_result_file(s, log, 'W', "w.csv", m), "");
  // 145.5 has the hits of minutes 0 and 2, readings 10 and 12, hence two hits between 22:00 and
  // 22:02.
  EXPECT_EQ(fm.files["w.csv"],
            "144.8,1,30,30,\"22:01\",\"22:01\"\r\n145.5,2,10,12,\"22:00\",\"22:02\"\r\n");
  EXPECT_EQ(write_result_file(s, log, 'Y', "y.dat", m), "");
  EXPECT_EQ(fm.files["y.dat"], "FM\r\n100\r\n144.800\r\n145.500\r\n");
  EXPECT_EQ(write_result_file(s, log, 'S', "s.txt", m), "");
  // Looks for the start and end times alone, so the rest of the S layout may change without
  // failing here.
  EXPECT_NE(fm.files["s.txt"].find("21:59:00"), std::string::npos) << fm.files["s.txt"];
  EXPECT_NE(fm.files["s.txt"].find("22:03:00"), std::string::npos) << fm.files["s.txt"];

  // The disk fills up during the write, so the error comes from the middle of the file and not
  // from opening it.
  fm.disk_full_after(10);
  EXPECT_EQ(write_result_file(s, log, 'W', "full.csv", m), "Disk full");
  EXPECT_EQ(fm.open_file_count(), 0);  // closed all the same
}

}  // namespace
}  // namespace korvel
