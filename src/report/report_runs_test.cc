// korvel-report's runs, saves by number, empty selections and times, as a user
// runs it: the program on small journals.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "report/moment_text.h"
#include "testing/real_test_support.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::hit;
using testing::kHeader;
using testing::kRun;
using testing::read_whole;
using testing::run_report;
using testing::TempDir;
using testing::write_file;

using Ran = testing::ReportResult;

/// Two runs with different plans; a W save is followed by a hit in its own second.
const std::string kTwoRuns =
    kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 1) +
    hit("24T22:10:05", "145.500", "145500", 70, 30) +
    "save,2026-12-24T22:10:05+01:00,,,,,,\"my,file.txt\",,,,,,,30,W,,,,\n" +
    hit("24T22:10:05", "145.600", "145600", 40, 30) +
    "save,2026-12-24T22:20:00+01:00,,,,,,,,,,,,,61,Y,,,,\n" +
    "end,2026-12-24T23:00:00+01:00,,,,,,,,,,,,,150,,esc,,,0\n" +
    "run,2026-12-25T06:00:00+01:00,1.0.0,COM1=,,,,band.dat,3,USB,200,,,,,,,,,\n" +
    hit("25T06:33:01", "1296.200", "1296200", 20, 4);

TEST(KorvelReportRuns, ListsEachRunWithItsPlanEndingPassesHitsAndSaves) {
  TempDir dir;
  write_file(dir / "j.csv", kTwoRuns);
  const Ran r = run_report(dir, dir / "j.csv --runs");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "Run 1  2026-12-24 22:00:00 to 2026-12-24 23:00:00, esc\n"
      "       144.000-146.000 MHz, step 25 kHz, FM, dwell 100 ms\n"
      "       150 passes, 3 hits; from " +
          dir / "j.csv" +
          ":2\n"
          "       save 1: W 2026-12-24 22:10:05 pass 30 my,file.txt\n"
          "       save 2: Y 2026-12-24 22:20:00 pass 61 (no file name in this journal)\n"
          "Run 2  2026-12-25 06:00:00 to 2026-12-25 06:33:01, no end record: killed, cut off or "
          "still running\n"
          "       scan file band.dat (3 frequencies), USB, dwell 200 ms\n"
          "       4 passes, 1 hit; from " +
          dir / "j.csv" +
          ":9\n"
          "The runs scanned different plans.\n");
  const Ran s = run_report(dir, dir / "j.csv --summary");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("Plan:   run 1: 144.000-146.000 MHz, step 25 kHz, FM, dwell 100 ms; 150 "
                       "passes\n        run 2: scan file band.dat (3 frequencies), USB, dwell 200 "
                       "ms; 4 passes\n        (the runs scanned different plans)\n"),
            std::string::npos)
      << s.out;
  // 150 passes from run 1's end record plus 4 from run 2's last hit.
  EXPECT_NE(s.out.find(", 2 runs, 154 passes\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("Saves\n  1: W 2026-12-24 22:10:05 pass 30 my,file.txt\n"),
            std::string::npos);
}

// The save's place in the file decides what is kept, not its time: save 1 and the 145.600 hit
// after it both carry 22:10:05, and a cut by time could not tell them apart.
TEST(KorvelReportRuns, SaveNIsTheJournalAsItStoodRightAfterThatSave) {
  TempDir dir;
  write_file(dir / "j.csv", kTwoRuns);
  // The journal cut by hand after each save record: what --save N must equal.
  const std::size_t first = kTwoRuns.find("my,file.txt");
  // The second save names no file, so its action field serves as the landmark.
  const std::size_t second = kTwoRuns.find(",Y,");
  write_file(dir / "cut1.csv", kTwoRuns.substr(0, kTwoRuns.find('\n', first) + 1));
  write_file(dir / "cut2.csv", kTwoRuns.substr(0, kTwoRuns.find('\n', second) + 1));
  struct Case {
    std::string save;
    std::string cut;
  } cases[] = {{"1", "cut1.csv"}, {"2", "cut2.csv"}, {"last", "cut2.csv"}};
  // "last" shares cut2.csv with 2 because the journal holds two saves.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    // File a comes from the full journal, b from the cut one. Both are overwritten each round, so
    // the status checks are ASSERTs: a failed run must not lead to comparing an earlier round's
    // files.
    for (const char* key : {"s", "w", "f", "y"}) {
      ASSERT_EQ(
          run_report(dir, dir / "j.csv --save " + c.save + " --" + key + " " + dir / "a").status,
          0);
      ASSERT_EQ(run_report(dir, dir / c.cut + " --" + key + " " + dir / "b").status, 0);
      EXPECT_EQ(read_whole(dir / "a"), read_whole(dir / "b")) << key;
    }
  }
  // The hit in the save's own second after it stays out: one row, two hits.
  ASSERT_EQ(run_report(dir, dir / "j.csv --save 1 --w " + dir / "w").status, 0);
  // Both 145.500 hits count, 80 at 22:00 and 70 at 22:10; a row for 145.600 would mean the later
  // hit had slipped in.
  EXPECT_EQ(read_whole(dir / "w"), "145.5,2,70,80,\"22:00\",\"22:10\"\r\n");
  // A number past the last save is a selection that cannot be met, status 1, and the message gives
  // the count; --save 0 below is refused as an argument, status 2.
  const Ran none = run_report(dir, dir / "j.csv --save 3 --w " + dir / "w");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "korvel-report: no save 3: the selection holds 2 (--save 3 in " +
                          dir / "j.csv" + ")\n");
  // Run 2 has no save record, so within it even "last" finds nothing.
  EXPECT_EQ(run_report(dir, dir / "j.csv --run 2 --save last").err,
            "korvel-report: no save selected (--run 2 --save last in " + dir / "j.csv" + ")\n");
  EXPECT_EQ(run_report(dir, dir / "j.csv --save 0").status, 2);
}

// Six outputs, the last being no output option at all, are each tried with two selections that
// match nothing: one begins after the journal's last record, the other ends at 05:59, a minute
// before run 2 starts.
TEST(KorvelReportRuns, AnEmptySelectionIsAnErrorForEveryOutput) {
  TempDir dir;
  write_file(dir / "j.csv", kTwoRuns);
  // A picture already there would be lost if the program opened its output before checking the
  // selection.
  write_file(dir / "old.png", "the picture of last night");
  for (const std::string& out : std::vector<std::string>{
           "--summary", "--runs", "--svg " + dir / "a.svg", "--png " + dir / "old.png",
           "--svg " + dir / "a.svg" + " --png " + dir / "old.png", ""}) {
    for (const std::string& selection : {std::string("--since 2027-01-01T00:00Z"),
                                         std::string("--run 2 --until 2026-12-25T05:59+01:00")}) {
      SCOPED_TRACE(out + " " + selection);
      const Ran r = run_report(dir, dir / "j.csv " + selection + " " + out);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "korvel-report: no records selected (" + selection + " in " + dir / "j.csv" +
                           ")\n");
      EXPECT_EQ(r.out, "");
    }
  }
  // Nothing written: no picture, and the one of last night as it was.
  EXPECT_FALSE(std::ifstream(dir / "a.svg").good());
  EXPECT_EQ(read_whole(dir / "old.png"), "the picture of last night");
}

// In two.csv the second hit's +01:00 is overwritten at index 23, after four leading characters and
// 19 of date and time, so that it matches its run's -05:00.
TEST(KorvelReportRuns, TimesWithoutAnOffsetAreTheJournalsOwnWhenItsRunsShareOne) {
  TempDir dir;
  write_file(dir / "j.csv", kTwoRuns);
  // Two runs in two offsets: a time without one is this machine's (TZ here: UTC).
  write_file(dir / "two.csv",
             kHeader + kRun + hit("24T22:30:00", "145.500", "145500", 80, 1) +
                 "run,2026-12-24T17:00:00-05:00,1.0.0,COM1=,,,,band.dat,3,USB,200,,,,,,,,,\n" +
                 hit("24T17:30:00", "1296.200", "1296200", 20, 1).replace(23, 6, "-05:00"));
  // Pins the zone, so that "this machine's" time is UTC wherever the test runs.
  testing::ScopedEnv tz("TZ", "UTC0");
  // y is the whole expected file; err is the whole of stderr, or "note" for any text with the note
  // in it. In the first case 22:05 read as UTC would be 23:05+01:00, past run 1's end, and the FM
  // lines would vanish. In two.csv 21:45 is UTC: the hit at 22:30+01:00 is 21:30 UTC and stays,
  // while run 2 starts at 22:00 UTC and drops out.
  struct Case {
    std::string journal, args, y, err;
  } cases[] = {
      // The journal's +01:00, not this machine's UTC: 22:05 local is after the first hit.
      {"j.csv", "--since 2026-12-24T22:05", "FM\r\n100\r\n145.500\r\n145.600\r\n1296.200\r\n",
       "korvel-report: note: times without an offset are in the journals' offset UTC+01:00\n"},
      {"j.csv", "--since 22:10:06", "USB\r\n100\r\n1296.200\r\n", "note"},  // the first day
      {"j.csv", "--since 06:00", "USB\r\n100\r\n1296.200\r\n", "note"},     // the next morning
      {"j.csv", "--until +5m", "FM\r\n100\r\n145.500\r\n", ""},             // after the start
      {"j.csv", "--since 2026-12-25", "USB\r\n100\r\n1296.200\r\n", "note"},
      {"two.csv", "--until 2026-12-24T21:45", "FM\r\n100\r\n145.500\r\n",
       "korvel-report: note: times without an offset are in this machine's time zone (the runs "
       "have different offsets)\n"},
  };
  // 22:10:06 is one second past run 1's last hits. 06:00 is earlier than the 22:00 start, so it
  // means the 25th. +5m gives 22:05:00, which keeps only the hit at 22:00:05; counted from the
  // start, it needs no offset and prints no note.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Ran r = run_report(dir, dir / c.journal + " " + c.args + " --y " + dir / "y");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_whole(dir / "y"), c.y);
    if (c.err == "note") {
      EXPECT_NE(r.err.find("note: times without an offset"), std::string::npos);
    } else {
      EXPECT_EQ(r.err, c.err);
    }
  }
  // The pass count is the passes in the window: run 1 from pass 30 to its end's 150.
  const Ran s = run_report(dir, dir / "j.csv --run 1 --since 2026-12-24T22:10:00+01:00");
  // Both ends count: 150 - 30 + 1 = 121.
  EXPECT_NE(s.out.find(", 1 run, 121 passes\n"), std::string::npos) << s.out;
  EXPECT_EQ(run_report(dir, dir / "j.csv --since 25:00").status, 2);
  EXPECT_EQ(run_report(dir, dir / "j.csv --since -2x").status, 2);
}

TEST(MomentText, FormsAndWhatTheyMeanInAZone) {
  const int64_t start = 1798146000;  // 2026-12-24T22:00:00+01:00
  constexpr int64_t kDay = 86400;
  // The first value is the moment that "-" forms count back from, three days after the start; 60
  // is the offset in minutes; the last is the start, which "+" forms and bare times of day go by.
  const MomentZone zone{start + kDay * 3, 60, start};
  struct Case {
    const char* text;
    int64_t utc;
  } cases[] = {
      {"2026-12-24T22:00+01:00", start},
      {"2026-12-24T21:00:00Z", start},
      {"2026-12-24 22:00", start},
      {"2026-12-24", start - int64_t{22} * 3600},
      {"22:30", start + 1800},
      {"21:59:59", start - 1 + 86400},  // before the start on its day: the next day
      {"-2h", start + kDay * 3 - 7200},
      {"-1h30m", start + kDay * 3 - 5400},
      {"+45m", start + 2700},
  };
  // A date alone is midnight in the zone, 22 hours before the start; -1h30m takes 5400 s from the
  // zone's first value.
  for (const Case& c : cases) {
    const auto m = parse_moment_text(c.text);
    ASSERT_TRUE(m.has_value()) << c.text;
    EXPECT_EQ(resolve_moment(*m, zone), c.utc) << c.text;
  }
  // Among these, "-2" lacks a unit, "+h" a number, and "22:0" a minute digit; 24:00 and 30
  // February are well formed but do not exist.
  for (const char* bad : {"", "yesterday", "-", "-2", "+h", "24:00", "2026-02-30", "22:0"}) {
    EXPECT_FALSE(parse_moment_text(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace korvel
