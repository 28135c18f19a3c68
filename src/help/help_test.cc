/*
 * Runs the help screens on a simulated machine and checks what is displayed at each wait for a
 * key. Key presses are scheduled at whole seconds, so the second in which a wait occurs tells
 * which page is up, and the clock at the end tells how many waits there were. The fixture keeps a
 * copy of the screen for each such second, and the tests compare those copies with the expected
 * tables of text and colour. Other tests cover special keys, too few keys and keys typed ahead.
 */
#include "help/help.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "testing/program_test.h"

namespace korvel {
namespace {

using namespace korvel::testing;

using Rows = std::map<int, std::string>;  ///< row -> text from column 1; other rows blank

// Indexed by page number minus one. The wording is a second copy of the help text, so an edit to a
// page must be made in both places. Trailing blanks do not matter, since the test pads each row to
// 80 columns, but leading ones do: the NUMLOCK row on page 4 begins with 14 spaces because it is
// printed from column 15.
const std::vector<Rows> kPages = {
    // page 1, scrolled up by one row
    {
        {1, "Copyright (C) 2026 the Korvel developers."},
        {2, "Free to use; provided as is, without warranty."},
        {7, "Korvel 1.7 HELP"},
        {9, "Korvel was written to work with the YAESU(tm) FT-736R transceiver and any"},
        {10, "IBM-compatible microcomputer. The computer's serial port connects to the"},
        {11, "transceiver's CAT port via an FIF- 232c or equivalent interface. When"},
        {12, "KORVEL is run a 'switch' suffix must be used to indicate the appropriate"},
        {13, "comport (1 or 2) connecting to the CAT; for example: KORVEL /1 for com 1 or"},
        {14, "KORVEL /2 for 2. Note the SPACE before the '/'"},
        {16, "Korvel will search a range of frequencies or selected frequencies loaded"},
        {17, "from a file. When you run Korvel without a file name you will be asked to"},
        {18, "enter the search range and step information. Running Korvel with a"},
        {19, "(path and) file name will scan frequencies read from the file; examples:"},
        {20, "'KORVEL test.dat/1' or 'KORVEL a:test.dat/2'. Note the SPACE before the"},
        {21, "(path and) filename."},
        {23, " The scan frequency file should have the following ascii file format:"},
    },
    // page 2
    {
        {1, "Korvel 1.7 HELP"},
        {3, "- scan file format with mode type on line 1, scan delay time in Ms on line 2,"},
        {4, "  and then freq.s in MHz on the next lines (only one freq. per line):"},
        {6, "   MODE        {either FM, FMN, USB, or LSB}"},
        {7, "   DELAY       {value in milliseconds, e.g. 1000, to wait between steps}"},
        {8, "   freq. 1     {freq. in MHz, e.g. 144.2, or 146.45, or 147.476}"},
        {9, "   freq. 2"},
        {10, "     ."},
        {11, "     ."},
        {12, "   freq. n     {note, the freq.s can be in any order.}"},
        {14, "Example for FMN, 100 Ms scan delay, and 5 freqs.:"},
        {16, "   FMN"},
        {17, "   100"},
        {18, "   145.01"},
        {19, "   145.03"},
        {20, "   144.202"},
        {21, "   444"},
        {22, "   50.055"},
    },
    // page 3
    {
        {1, "Korvel 1.7 HELP"},
        {3, "Scan Results provide the following logged information:"},
        {5, "   * Freqs. heard (note, squelch setting determines sensitivity). For"},
        {6, "     values in the 1.2 GHz band the leading '12' is replaced by hex 'C'."},
        {7, "   * Number of times (HITS) freq. was heard"},
        {8, "   * Min. and Max. S-meter for freq. (note, S-meter is in % of full scale)"},
        {9, "   * First and most recent times a freq. was heard."},
        {11, "Also shown is the number of PASSES, the number of times a set of"},
        {12, "frequencies has been scanned (including the current pass)."},
        {14, "Program restrictions are: max. number of scan freq. values is 2,000, max."},
        {15, "number of logged freq.s is 304 (152 for CGA screen), scan freqs. can be"},
        {16, "from 50 to 1300 MHz (transceiver ignores freqs. it cannot tune). Smallest"},
        {17, "'range' scan step is 1 KHz."},
    },
    // page 4
    {
        {1, "Korvel 1.7 HELP"},
        {3, "Keystroke Functions are:"},
        {5, "   ESC (or ESC return)    quit program."},
        {6, "   PgUp/Dn                change scan results screens."},
        {7, "   P                      print scan results "},
        {8, "   S                      save ascii file of scan results table"},
        {9, "   W                      save a comma delimited file of scan results"},
        {10, "   F                      save a data control file for FT7361 by Ed Marlow"},
        {11, "   Y                      save a data control file for KORVEL"},
        {13, "              If keystrokes do not work TURN NUMLOCK OFF."},
    },
    // page 5
    {
        {1, "Korvel 1.7 HELP"},
        {3, "NOTES:"},
        {5, "If the comport is not designated correctly KORVEL may interpret another"},
        {6, "serial device (e.g. modem or mouse) to be the FT-736R CAT. Although"},
        {7, "KORVEL may appear to run normally, it will likely report all frequencies"},
        {8, "as 'heard' or 'not heard'."},
        {10, "To determine if KORVEL is communicating with the FT-736R observe that the"},
        {11, "CAT indicator is lit in the upper right of the transceiver's window and"},
        {12, "that the frequency is scanning."},
        {14, "If your MONOCHROME MONITOR does not seem to display all of the characters"},
        {15, "at the top and bottom of the screen, run 'MODE BW80' in DOS before running"},
        {16, "Korvel."},
    },
};

const char* const kContinue = "- press any key to continue";
const char* const kExit = "- press any key to EXIT help";

/// The cell runs in black on white on each page while it waits: row, first
/// and last column.
struct Span {
  // Rows and columns count from 1, and both end columns belong to the run.
  int row, first, last;
};
// One list of runs per page, in page order. The 15-character title covers columns 1 to 15, on row
// 7 of page 1 because that page has scrolled. The 43 characters of the NUMLOCK line start at
// column 15 and so end at 57.
const std::vector<Span> kInverse[] = {
    {{7, 1, 15}}, {{1, 1, 15}}, {{1, 1, 15}}, {{1, 1, 15}, {13, 15, 57}}, {{1, 1, 15}}};

// Records the screen during show_help, since each page is gone by the time the call returns. A
// test schedules its keys, calls watch and then runs the help.
class HelpTest : public ProgramTest {
 protected:
  /// Page 0 as each wait for a key found it; keys come at whole seconds.
  std::map<int, Screen> seen_screen;

  void watch() {
    fm.on_wait = [this](FakeMachine& m) {
      // Cutting the time to whole seconds gives the page index: with keys at 1, 2, 3 and so on,
      // page 1 waits from second 0 and page 2 from second 1. Only the first wait in a second is
      // kept, so later wake-ups do not replace it.
      const int k = static_cast<int>(m.now());
      if (seen_screen.count(k)) return;
      seen_screen.emplace(k, screen());
    };
  }
};

TEST_F(HelpTest, FivePagesExactlyWithTheirPrompts) {
  for (int k = 1; k <= 5; ++k) fm.press_at(k, FakeMachine::letter('x'));
  watch();
  show_help();
  // The help returns on the key at 5 s, so the clock shows that five keys were needed and that
  // nothing was waited for after the last one.
  EXPECT_DOUBLE_EQ(fm.now(), 5.0);

  for (int page = 0; page < 5; ++page) {
    // Stops the test when a page was never seen, because at() would throw on the missing entry.
    ASSERT_EQ(seen_screen.count(page), 1u) << "page " << page + 1;
    const Screen& s = seen_screen.at(page);
    for (int r = 1; r <= 24; ++r) {
      // A row without an entry must be 80 blanks, so text left over from an earlier page fails as
      // well as wrong text.
      std::string want = kPages[page].count(r) ? kPages[page].at(r) : "";
      want.resize(80, ' ');
      EXPECT_EQ(s.row_text(0, r), want) << "page " << page + 1 << " row " << r;
    }
    std::string prompt = page < 4 ? kContinue : kExit;
    // Padding to the full width also catches the tail of a longer prompt left on row 25.
    prompt.resize(80, ' ');
    EXPECT_EQ(s.row_text(0, 25), prompt) << "page " << page + 1;
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        // Checks all 2,000 cells of the page, blank ones and the prompt row included. A cell in no
        // listed run must be white on black, which catches an inverse colour that was not switched
        // back.
        bool inverse = false;
        for (const Span& sp : kInverse[page]) {
          inverse = inverse || (sp.row == r && c >= sp.first && c <= sp.last);
        }
        const Cell& got = s.cell(0, r, c);
        // ASSERT stops at the first wrong cell; one wrong colour setting could otherwise report
        // hundreds.
        ASSERT_EQ(got.fg, inverse ? 0 : 7) << "page " << page + 1 << " row " << r << " col " << c;
        ASSERT_EQ(got.bg, inverse ? 7 : 0) << "page " << page + 1 << " row " << r << " col " << c;
      }
    }
  }

  // After the last key: the text area is blank, row 25 keeps the last prompt.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(trimmed(0, r), "") << r;
  EXPECT_EQ(trimmed(0, 25), kExit);
  // Showing the help must not open the serial port.
  EXPECT_FALSE(fm.serial_is_open());
}

// Mixes extended keys with ESC and Enter. If an extended key counted twice, the arrow and the
// function key would turn four pages and ESC at 3 s would already end the help, so the clock would
// not reach 5.
TEST_F(HelpTest, AnyKeyTurnsOnePageAndAnExtendedKeyCountsOnce) {
  const KeyPress keys[] = {FakeMachine::arrow_up(), FakeMachine::function_key(1),
                           FakeMachine::esc(), FakeMachine::enter(), FakeMachine::page_down()};
  for (int k = 0; k < 5; ++k) fm.press_at(k + 1, keys[k]);
  watch();
  show_help();
  EXPECT_DOUBLE_EQ(fm.now(), 5.0);
  // Each key moved on one page: page 2's title came with the first key only.
  ASSERT_EQ(seen_screen.count(1), 1u);
  // Row 3 tells the pages apart, as row 1 has the same title on pages 2 to 5.
  EXPECT_EQ(seen_screen.at(1).row_text(0, 3).substr(0, 25), "- scan file format with m");
  ASSERT_EQ(seen_screen.count(4), 1u);
  EXPECT_EQ(seen_screen.at(4).row_text(0, 3).substr(0, 6), "NOTES:");
}

TEST_F(HelpTest, FourKeysLeaveTheLastPageWaiting) {
  for (int k = 1; k <= 4; ++k) fm.press_at(k, FakeMachine::arrow_up());
  // No fifth key ever comes, so the last wait would go on without end; the limit turns it into an
  // exception the test can expect.
  fm.set_time_limit(60);
  EXPECT_THROW(show_help(), FakeMachine::TimeLimit);
  // The exception leaves the screen as it was during the wait, so page 5 and its prompt can still
  // be read.
  EXPECT_EQ(trimmed(0, 25), kExit);
  EXPECT_EQ(trimmed(0, 3), "NOTES:");
}

TEST_F(HelpTest, KeysTypedAheadTurnThePagesAtOnce) {
  // Five characters for five waits, all typed before the help starts. The short time limit below
  // holds only if a wait takes a key already typed instead of discarding it.
  fm.type("abcde");
  show_help();
  EXPECT_LT(fm.now(), 0.1);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(trimmed(0, r), "") << r;
  EXPECT_EQ(trimmed(0, 25), kExit);
}

}  // namespace
}  // namespace korvel
