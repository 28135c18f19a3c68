/*
 * Draws the status screen on the fake machine and compares its pages cell by cell, character and
 * both colours, with a page built separately from the layout. A test marks the cells of row 25
 * that the screen leaves alone, draws, then asks for the first difference on each page, an empty
 * string meaning none. The marks must go in before the draw, because the copies made during it
 * carry them from page 0 to the other pages. The start-time test needs no marks, as it reads only
 * text from row 1.
 */
#include "scan/status_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/console.h"
#include "testing/program_test.h"

namespace korvel {
namespace {

using namespace korvel::testing;

using Page = std::array<std::array<Cell, 81>, 26>;  // [row][col], 1-based

/// The screen as it must look, built from the layout: text, foreground and
/// background for runs of columns.
class ExpectedPage {
 public:
  // Later calls overwrite earlier ones, so a row is filled first and its labels are laid over it.
  // Text must end by column 80, as the array has no room past it.
  void put(int row, int col, const std::string& text, int fg, int bg) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      page_[row][col + static_cast<int>(i)] = {static_cast<uint8_t>(text[i]),
                                               static_cast<uint8_t>(fg), static_cast<uint8_t>(bg)};
    }
  }
  const Cell& at(int row, int col) const { return page_[row][col]; }

 private:
  // Zeroed, so a cell that no put reaches expects character 0 and fails the comparison unless it
  // counts as untouched.
  Page page_{};
};

// A separate copy, as the screen's own heading is private to its source file; changing just one of
// them makes row 3 fail.
const std::string kHeading = " Freq.    Hits .S-Meter.   Time Range  ";

ExpectedPage expected_template(const std::string& scan_line, int page_number,
                               const std::string& started) {
  ExpectedPage e;
  const std::string frame(80, static_cast<char>(205));
  e.put(1, 1, std::string(80, ' '), 7, 4);
  e.put(1, 1, scan_line, 7, 4);
  e.put(1, 64, "Started: " + started, 7, 4);
  e.put(2, 1, frame, 7, 4);
  e.put(2, 33, " SCAN RESULTS ", 7, 4);
  e.put(3, 1, kHeading, 0, 7);
  e.put(3, 40, "  ", 7, 4);
  e.put(3, 42, kHeading, 0, 7);
  for (int r = 4; r <= 22; ++r) e.put(r, 1, std::string(80, ' '), 7, 0);
  e.put(23, 1, frame, 7, 4);
  e.put(23, 33, " SCAN STATUS ", 7, 4);
  e.put(24, 1, std::string(80, ' '), 7, 1);
  e.put(24, 41, "KEYS: P to print,  S/W/F/Y save to file", 7, 1);
  e.put(25, 1, "Screen " + std::to_string(page_number) + " ", 0, 7);
  e.put(25, 11, "Pass:     ", 4, 7);
  e.put(25, 41, "      PgUp/Dn next screen,", 7, 1);
  e.put(25, 69, "ESC to quit", 7, 1);
  return e;
}

/// Row 25's columns that the screen does not write.
bool untouched(int row, int col) {
  // The written runs are columns 1 to 9, 11 to 20, 41 to 66 and 69 to 79; the cells around them
  // must keep what they held.
  return row == 25 &&
         (col == 10 || (col >= 21 && col <= 40) || col == 67 || col == 68 || col == 80);
}

class StatusScreenTest : public ProgramTest {
 protected:
  /// Marks every untouched cell of row 25 on page 0 so that we can see it kept.
  void mark_row_25() {
    for (int c = 1; c <= 80; ++c) {
      if (!untouched(25, c)) continue;
      screen().locate(25, c);
      screen().color(2, 5);
      screen().print("#");
    }
    screen().color(7, 0);
  }

  // Takes its arguments by value because the screen function wants modifiable references, which
  // literals cannot bind to. The top page found by the probe lands in max_page, where the tests
  // read it.
  void draw(std::string mode, float start, float stop, float step, std::string file) {
    scan_status_screen(mode, start, stop, step, file, max_page);
  }

  /// Compares every cell of `page` with the template; returns the first mismatch.
  std::string mismatch(int page, const ExpectedPage& e) {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const Cell& got = cell(page, r, c);
        const Cell want = untouched(r, c) ? Cell{'#', 2, 5} : e.at(r, c);
        if (!(got == want)) {
          return "page " + std::to_string(page) + " row " + std::to_string(r) + " col " +
                 std::to_string(c) + ": got '" + std::string(1, static_cast<char>(got.ch)) + "' " +
                 std::to_string(got.fg) + "/" + std::to_string(got.bg) + ", want '" +
                 std::string(1, static_cast<char>(want.ch)) + "' " + std::to_string(want.fg) + "/" +
                 std::to_string(want.bg);
        }
      }
    }
    return "";
  }
};

TEST_F(StatusScreenTest, RangeScanOnEveryPageOfAnEightPageAdapter) {
  mark_row_25();
  draw("FM", 144000, 146000, 25, "");

  EXPECT_EQ(max_page, 7);
  EXPECT_EQ(start_time, "12:00:00");
  const std::string line = "SCAN: 144.000 MHz - 146.000 MHz   Step: 25 KHz    Mode: FM";
  // The line ends at column 58, clear of the start time at column 64.
  ASSERT_EQ(line.size(), 58u);
  for (int p = 0; p <= 7; ++p) {
    EXPECT_EQ(mismatch(p, expected_template(line, p + 1, "12:00:00")), "");
  }
  EXPECT_EQ(screen().active_page(), 0);
  EXPECT_EQ(screen().shown_page(), 0);
  EXPECT_EQ(screen().fg(), 7);
  EXPECT_EQ(screen().bg(), 0);
  EXPECT_EQ(last_error, 0);
}

TEST_F(StatusScreenTest, FourPageAdapterGetsFourScreens) {
  screen().set_adapter_pages(4);
  mark_row_25();
  draw("USB", 1240000, 1300000, 100, "");

  EXPECT_EQ(max_page, 3);
  EXPECT_EQ(last_error, 5);  // the refused page test stays recorded
  const std::string line = "SCAN: C40.000 MHz - C00.000 MHz   Step: 100 KHz    Mode: USB";
  for (int p = 0; p <= 3; ++p) {
    EXPECT_EQ(mismatch(p, expected_template(line, p + 1, "12:00:00")), "");
  }
  EXPECT_EQ(screen().active_page(), 0);
  EXPECT_EQ(screen().shown_page(), 0);
}

TEST_F(StatusScreenTest, FileScanLine) {
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"A:TEST.DAT", "A:TEST.DAT"},
      {"C:\\RADIO\\SCANS\\BAND2M.DAT", "C:\\RADIO\\SCANS\\BAND2M."},  // first 22 only
      // A UTF-8 name: one cell a character, "?" for one the PC lacks (č).
      {"S\xC4\x8D"
       "AN\xC2\xB7\xC3\xBC.DAT",
       "S?AN\xFA\x81.DAT"},
      {std::string(30, '\xE9'), std::string(22, '?')},  // bytes that are not UTF-8
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       std::string(22, '\x82')},  // 22 characters, not 22 bytes
  };
  for (const Case& c : cases) {
    // Starts each case afresh, so that cells drawn for the name before cannot pass for this one's.
    screen().reset();
    mark_row_25();
    draw("FMN", 0, 0, 0, c.name);
    std::string line = "Scanning Frequencies In: " + c.shown;
    // Pads to column 51 so that MODE starts at 52: A:TEST.DAT makes 35 characters, followed by 16
    // spaces.
    line.resize(51, ' ');
    line += "MODE: FMN";
    for (int p = 0; p <= 7; ++p) {
      EXPECT_EQ(mismatch(p, expected_template(line, p + 1, "12:00:00")), "") << c.name;
    }
  }
}

TEST_F(StatusScreenTest, StartTimeIsTakenOnceForEveryPage) {
  // The clock stands half a second past 23:59:58; the expected text shows that the fraction is
  // dropped, where rounding up would give 23:59:59.
  FakeMachine late(23 * 3600.0 + 59 * 60 + 58.5);
  power_on(late);
  draw("FM", 144000, 146000, 25, "");
  EXPECT_EQ(start_time, "23:59:58");
  for (int p = 0; p <= 7; ++p) {
    EXPECT_EQ(screen().text_at(p, 1, 64, 17), "Started: 23:59:58") << p;
  }
}

}  // namespace
}  // namespace korvel
