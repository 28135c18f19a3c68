/*
 * Runs scan_log and log_position against a simulated machine and compares two results of each hit:
 * the rows kept in the global scan_log_table and the text drawn on the screen pages. The fixture's
 * hit helper sends action "U" and its command helper sends the save and print letters, so tests
 * read their results from the table, entry_page and screen rather than from a return value. Larger
 * tables are filled directly, without drawing through scan_log. Later tests cover the page limits,
 * the output commands and a drawing error.
 */
#include "scan/scan_log.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "log/scan_log_table.h"
#include "platform/console.h"
#include "platform/serial_channel.h"
#include "testing/case_names.h"
#include "testing/fake_link.h"
#include "testing/program_test.h"
#include "testing/scan_log_fill.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

class ScanLogTest : public ProgramTest {
 protected:
  ScanLogTest() { color(7, 0); }

  /// One hit as the scan engine reports it; returns the time text as cut.
  std::string hit(float khz, float reading, std::string time = "12:34:56", float pages = 7) {
    // scan_log takes its arguments by non-const reference, so each needs a named variable. It
    // shortens time in place, which is why the helper can return the cut text.
    std::string action = "U";
    std::string mode = "FM";
    scan_log(khz, reading, time, action, pages, mode);
    return time;
  }

  // Sends an output letter with zero and empty hit values, since the save, print and empty-table
  // branches return before those values are used.
  void command(const std::string& letter, float pages = 7) {
    float f = 0;
    float v = 0;
    std::string time;
    std::string action = letter;
    std::string mode = "FM";
    scan_log(f, v, time, action, pages, mode);
  }

  /// Puts n entries 100000, 100010, ... straight into the table.
  void fill_table(int n) { fill_evenly(n, 20); }

  // Pages count from 0, but rows and columns count from 1, as in locate.
  std::string text(int page, int r, int c, int len) const {
    return screen().text_at(page, r, c, len);
  }
};

TEST_F(ScanLogTest, FirstHitBecomesEntryOneOnPageZeroRowFourColumnTwo) {
  screen().select_pages(0, 0);
  const std::string cut = hit(145010, 45);

  EXPECT_EQ(cut, "12:34");
  ASSERT_EQ(scan_log_table.log_count, 1);
  EXPECT_EQ(scan_log_table.frequency[1], 145010.0f);
  EXPECT_EQ(scan_log_table.hits[1], 1);
  EXPECT_EQ(scan_log_table.smeter_min[1], 45);
  EXPECT_EQ(scan_log_table.smeter_max[1], 45);
  EXPECT_EQ(scan_log_table.first_heard[1], "12:34");
  EXPECT_EQ(scan_log_table.last_heard[1], "12:34");
  EXPECT_EQ(entry_page, 0);
  // Frequency at 2, hits from 10, readings from 16 and 21, times from 28 and 34.
  EXPECT_EQ(text(0, 4, 1, 40), " 145.010  1     45   45    12:34 12:34  ");
  EXPECT_EQ(cell(0, 4, 2).fg, 7);
  EXPECT_EQ(cell(0, 4, 2).bg, 0);
  // The hit makes the whole screen the text area.
  EXPECT_EQ(screen().text_bottom(), 25);
}

TEST_F(ScanLogTest, SecondsAreCutNotRounded) {
  EXPECT_EQ(hit(145010, 45, "12:34:59"), "12:34");
  EXPECT_EQ(scan_log_table.first_heard[1], "12:34");
}

TEST_F(ScanLogTest, RepeatedHitsUpdateOnlyTheirRow) {
  hit(145010, 45, "10:00:00");
  hit(145030, 50, "10:00:05");
  hit(145010, 60, "10:01:00");
  hit(145010, 30, "10:02:00");

  ASSERT_EQ(scan_log_table.log_count, 2);
  EXPECT_EQ(scan_log_table.hits[1], 3);
  EXPECT_EQ(scan_log_table.smeter_min[1], 30);
  EXPECT_EQ(scan_log_table.smeter_max[1], 60);
  EXPECT_EQ(scan_log_table.first_heard[1], "10:00");
  EXPECT_EQ(scan_log_table.last_heard[1], "10:02");
  EXPECT_EQ(scan_log_table.hits[2], 1);
  EXPECT_EQ(text(0, 4, 1, 40), " 145.010  3     30   60    10:00 10:02  ");
  EXPECT_EQ(text(0, 5, 1, 40), " 145.030  1     50   50    10:00 10:00  ");
}

// A tie goes to the even neighbour: 44.5 is stored as 44 and 45.5 as 46, while 70.5 gives 70 and
// 71.5 gives 72.
TEST_F(ScanLogTest, ReadingsAreRoundedHalvesToEven) {
  struct Case {
    float first, second;
    int min, max;
  } cases[] = {{44.5f, 44.5f, 44, 44},
               {45.5f, 45.5f, 46, 46},
               {40, 70.5f, 40, 70},
               {40, 71.5f, 40, 72},
               {40, 2.5f, 2, 40}};
  for (const Case& c : cases) {
    // Every case uses the same frequency, so without a fresh table a hit would merge into the
    // previous case's row and inherit its lowest and highest readings.
    scan_log_table = ScanLogTable{};
    hit(145010, c.first);
    hit(145010, c.second);
    EXPECT_EQ(scan_log_table.smeter_min[1], c.min) << c.first << " " << c.second;
    EXPECT_EQ(scan_log_table.smeter_max[1], c.max) << c.first << " " << c.second;
  }
}

TEST_F(ScanLogTest, HitsStopAt999AndTheRowIsStillUpdated) {
  // The filled row already has a lowest reading of 10 and a first time of 11:00, which is why both
  // appear in the final text although no hit here supplies them.
  fill_table(1);
  scan_log_table.hits[1] = 998;
  hit(100000, 15, "13:00:00");
  EXPECT_EQ(scan_log_table.hits[1], 999);
  hit(100000, 90, "13:05:00");
  EXPECT_EQ(scan_log_table.hits[1], 999);
  EXPECT_EQ(scan_log_table.smeter_max[1], 90);
  EXPECT_EQ(scan_log_table.last_heard[1], "13:05");
  EXPECT_EQ(text(0, 4, 1, 40), " 100.000  999   10   90    11:00 13:05  ");
}

TEST_F(ScanLogTest, FractionsOfAKilohertzAreSeparateEntriesWithTheSameScreenForm) {
  // Rows are matched by exact float equality, and both values are exactly representable, so the
  // half kilohertz keeps them apart. The higher one is logged first, so the second hit must also
  // insert below it.
  hit(145012.5f, 40);
  hit(145012, 41);
  ASSERT_EQ(scan_log_table.log_count, 2);
  EXPECT_EQ(scan_log_table.frequency[1], 145012.0f);
  EXPECT_EQ(scan_log_table.frequency[2], 145012.5f);
  EXPECT_EQ(text(0, 4, 2, 7), "145.012");
  EXPECT_EQ(text(0, 5, 2, 7), "145.012");
}

TEST_F(ScanLogTest, InsertionKeepsTheTableAscendingAndRedrawsMovedRows) {
  hit(145050, 50);
  hit(145010, 10);
  // With 145010 and 145050 stored, this hit first copies row 2 to row 3, then finds 145010 below
  // the new value and fills row 2.
  hit(145030, 30);
  // Lower than every entry, so all three rows move and the loop stops only at the zero kept in
  // frequency[0].
  hit(144000, 1);
  ASSERT_EQ(scan_log_table.log_count, 4);
  const float expected[] = {144000, 145010, 145030, 145050};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(scan_log_table.frequency[i + 1], expected[i]);
  }
  EXPECT_EQ(text(0, 4, 2, 7), "144.000");
  EXPECT_EQ(text(0, 5, 2, 7), "145.010");
  EXPECT_EQ(text(0, 6, 2, 7), "145.030");
  EXPECT_EQ(text(0, 7, 1, 40), " 145.050  1     50   50    12:34 12:34  ");
}

TEST_F(ScanLogTest, InsertionAt38EntriesMovesEntry38ToPageOne) {
  for (int i = 1; i <= 38; ++i) hit(145000.0f + 10.0f * static_cast<float>(i), 20);
  EXPECT_EQ(entry_page, 0);
  EXPECT_EQ(text(0, 22, 43, 7), "145.380");
  EXPECT_EQ(text(1, 4, 2, 7), "       ");

  // Entry 38 becomes 39, which is slot 1 of page 1, so its text moves from row 22, column 43 to
  // row 4, column 2 there. Rows are redrawn from the highest down and the new entry 1 comes last,
  // which leaves page 0 active.
  hit(144000, 5, "09:15:00");

  ASSERT_EQ(scan_log_table.log_count, 39);
  EXPECT_EQ(text(1, 4, 1, 40), " 145.380  1     20   20    12:34 12:34  ");
  EXPECT_EQ(text(0, 4, 1, 40), " 144.000  1     5    5     09:15 09:15  ");
  EXPECT_EQ(text(0, 5, 2, 7), "145.010");
  EXPECT_EQ(text(0, 22, 2, 7), "145.180");  // old entry 18 is now entry 19
  EXPECT_EQ(text(0, 4, 43, 7), "145.190");  // old entry 19 is now entry 20
  EXPECT_EQ(text(0, 22, 43, 7), "145.370");
  EXPECT_EQ(entry_page, 0);
  EXPECT_EQ(screen().active_page(), 0);
}

TEST_F(ScanLogTest, RowsAreClearedBeforeARedraw) {
  hit(145010, 100);
  hit(145010, 100);
  // Set directly in the table because another hit could not lower the highest reading from 100.
  scan_log_table.smeter_min[1] = 5;  // a shorter reading must not leave digits behind
  scan_log_table.smeter_max[1] = 5;
  hit(145010, 5);
  EXPECT_EQ(text(0, 4, 1, 40), " 145.010  3     5    5     12:34 12:34  ");
}

TEST_F(ScanLogTest, ShownPageStaysWhileRowsAreDrawnElsewhere) {
  // log_position passes this variable on as the page to keep visible, so it has to agree with the
  // page selected on the simulated screen below.
  shown_page = 2;
  screen().select_pages(2, 2);
  fill_table(38);
  hit(200000, 60);  // entry 39: page 1
  EXPECT_EQ(entry_page, 1);
  EXPECT_EQ(screen().active_page(), 1);
  EXPECT_EQ(screen().shown_page(), 2);
  EXPECT_EQ(text(1, 4, 2, 7), "200.000");
}

// Each page holds 38 slots, so the cases sit on the edges: 76 is 38 + 38, the last slot of page 1,
// and 77 is 2 * 38 + 1, the first of page 2. Page 7 starts at 267.
TEST(LogPosition, PlacesEveryIndexOnItsPageAndSlot) {
  struct Case {
    float index;
    float page;
    float slot;
  } cases[] = {{1, 0, 1},    {19, 0, 19}, {20, 0, 20},  {38, 0, 38},  {39, 1, 1},
               {76, 1, 38},  {77, 2, 1},  {114, 2, 38}, {152, 3, 38}, {153, 4, 1},
               {228, 5, 38}, {229, 6, 1}, {266, 6, 38}, {267, 7, 1},  {304, 7, 38}};
  FakeMachine fm;
  power_on(fm);
  for (Case c : cases) {
    shown_page = 0;
    // Starts outside 1 to 38 so that a slot left unwritten fails the comparison.
    float slot = -1;
    log_position(c.index, slot);
    EXPECT_EQ(slot, c.slot) << c.index;
    EXPECT_EQ(entry_page, c.page) << c.index;
    EXPECT_EQ(screen().active_page(), c.page) << c.index;
    EXPECT_EQ(screen().shown_page(), 0) << c.index;
  }
}

TEST_F(ScanLogTest, EntriesLandOnTheirRowsAndColumns) {
  fill_table(303);
  hit(300000, 33);  // entry 304
  EXPECT_EQ(entry_page, 7);
  EXPECT_EQ(text(7, 22, 43, 7), "300.000");
  // Redrawing chosen entries shows each at its place.
  struct Case {
    int index, page, row, col;
  } cases[] = {{19, 0, 22, 2}, {20, 0, 4, 43}, {38, 0, 22, 43}, {39, 1, 4, 2}, {152, 3, 22, 43}};
  for (Case c : cases) {
    // The filled rows have one hit each, so a 2 in the hits column, eight past the row's start,
    // shows that this entry was redrawn here.
    hit(scan_log_table.frequency[c.index], 12);
    EXPECT_EQ(entry_page, c.page) << c.index;
    EXPECT_EQ(text(c.page, c.row, c.col + 8, 3), " 2 ") << c.index;
  }
}

struct FullCase {
  int pages;  ///< adapter pages
  // A value of 3 selects a limit of 151; other values select 303.
  float max_page;
  int entries;    ///< entries already logged
  // A hit is refused only when the count exceeds the limit, so a limit of 303 still admits entry
  // 304. That equals 8 pages of 38 slots, just as 152 equals 4 pages.
  bool accepted;  ///< a new frequency is stored
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const FullCase& c, std::ostream* os) {
  *os << c.pages << " pages, " << c.entries << " entries";
}

// Takes the parameter through WithParamInterface because ScanLogTest already brings in the gtest
// base class.
class ScanLogLimit : public ScanLogTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(ScanLogLimit, NewFrequencyIsRefusedOnlyWhenTheTableIsFull) {
  const FullCase c = GetParam();
  screen().set_adapter_pages(c.pages);
  sim::Settings in_cat_mode;
  in_cat_mode.fixed_smeter_byte = 100;  // reads 67
  in_cat_mode.starts_with_cat_on = true;
  sim::SimulatedRadio radio(fm, sim::Band{}, in_cat_mode);
  open_serial(kCom1Settings);
  fill_table(c.entries);
  color(7, 0);

  // Above every filled frequency, so it matches no row and the limit alone decides whether it is
  // appended.
  hit(450000, 40, "12:00:00", c.max_page);

  if (c.accepted) {
    EXPECT_EQ(scan_log_table.log_count, c.entries + 1);
    EXPECT_EQ(radio.model.smeter_queries(), 0);
  } else {
    EXPECT_EQ(scan_log_table.log_count, c.entries);
    EXPECT_EQ(fm.wire(), kSmeterQuery);
    // The 67 is read from the radio while the message is printed; the 40 passed with the hit is
    // not shown.
    EXPECT_EQ(text(0, 24, 1, 34), "450.000   67 - scan log full      ");
    EXPECT_EQ(cell(0, 24, 1).fg, 7);
    EXPECT_EQ(cell(0, 24, 1).bg, 0);
    // A stored frequency is still counted.
    hit(scan_log_table.frequency[1], 40, "12:00:00", c.max_page);
    // Matching rows are looked up before the limit is tested, so a full table goes on counting
    // known frequencies.
    EXPECT_EQ(scan_log_table.hits[1], 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, ScanLogLimit,
                         ::testing::Values(FullCase{8, 7, 303, true}, FullCase{8, 7, 304, false},
                                           FullCase{4, 3, 151, true}, FullCase{4, 3, 152, false}),
                         [](const ::testing::TestParamInfo<FullCase>& case_info) {
                           // The suffix must be unique and free of spaces, for example
                           // 8_pages_303_entries_accepted.
                           const FullCase& c = case_info.param;
                           return std::to_string(c.pages) + "_pages_" + std::to_string(c.entries) +
                                  "_entries_" + (c.accepted ? "accepted" : "refused");
                         });

TEST_F(ScanLogTest, OutputCommandOnAnEmptyTableShowsTheMessageForOneSecond) {
  for (const char* letter : {"S", "W", "F", "Y", "P"}) {
    fm.on_wait = nullptr;
    std::string seen;
    Cell seen_cell;
    const double start = fm.now();
    // The message is gone by the time command returns, so it has to be captured during the wait.
    // Only the first wait is recorded.
    fm.on_wait = [&](FakeMachine&) {
      if (!seen.empty()) return;
      seen = screen().text_at(0, 24, 1, 38);
      // Column 38 is the last cell of the padded message (21 characters plus 17 spaces), so its
      // colours show that the padding is painted too.
      seen_cell = screen().cell(0, 24, 38);
    };
    command(letter);
    // The callback refers to locals of this loop pass and must not outlive them.
    fm.on_wait = nullptr;
    EXPECT_EQ(seen, "- Scan table is empty" + std::string(17, ' ')) << letter;
    EXPECT_EQ(seen_cell.fg, 0) << letter;
    EXPECT_EQ(seen_cell.bg, 3) << letter;
    EXPECT_GE(fm.now() - start, 1.0) << letter;
    EXPECT_LT(fm.now() - start, 1.1) << letter;
    EXPECT_EQ(text(0, 24, 1, 80), std::string(40, ' ') + "KEYS: P to print,  S/W/F/Y save to file ")
        << letter;
    EXPECT_EQ(cell(0, 24, 1).bg, 1) << letter;
    EXPECT_EQ(scan_log_table.log_count, 0) << letter;
  }
  EXPECT_TRUE(fm.printout.empty());
  EXPECT_TRUE(fm.files.empty());
}

TEST_F(ScanLogTest, PrintCommandHandsTheTableToThePrintout) {
  hit(145010, 45);
  hit(433500, 20);
  command("P");
  EXPECT_NE(fm.printout.find("145.010"), std::string::npos);
  EXPECT_NE(fm.printout.find("433.500"), std::string::npos);
  EXPECT_EQ(scan_log_table.log_count, 2);
}

TEST_F(ScanLogTest, SaveCommandHandsTheTableToTheSaveDialog) {
  hit(145010, 45);
  // Queued beforehand because command does not return until the save dialog has read its file
  // name.
  fm.type("log.csv\r");
  command("W");
  ASSERT_EQ(fm.files.count("log.csv"), 1u);
  EXPECT_NE(fm.files["log.csv"].find("145.01"), std::string::npos);
}

TEST_F(ScanLogTest, AFailureWhileDrawingEndsWithTheScanLogMessageAndCatOff) {
  // A four-page adapter asked to keep 304 entries: entry 153 needs page 4.
  screen().set_adapter_pages(4);
  open_serial(kCom1Settings);
  fill_table(152);
  screen().select_pages(0, 0);
  locate(10, 1);
  // The 7 selects the limit of 303, so entry 153 is accepted and the error arises only when its
  // page is selected.
  EXPECT_TRUE(ends([&] { hit(500000, 10, "12:00:00", 7); }));
  EXPECT_EQ(last_error, 5);
  EXPECT_EQ(fm.wire(), kCatOff);
  // Searches every row, so the test does not depend on where the message is printed.
  bool found = false;
  for (int r = 1; r <= 25 && !found; ++r) {
    const std::string line = row(0, r);
    if (line.rfind("- error in scan.log", 0) == 0) {
      EXPECT_EQ(line.substr(28, 3), " 5 ");
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace korvel
