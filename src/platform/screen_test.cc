/*
 * Checks the screen model through its public calls: each test places the cursor, writes or moves,
 * then reads back cells, cursor and last_error. The fixture gives every test its own Screen and a
 * handler that records errors, so a refused call returns and the state after it can be compared.
 * Many tests first put down text or colours that a wrong move would visibly disturb.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/errors.h"

namespace korvel {
namespace {

/// A fresh screen model with errors recorded in last_error.
class ScreenTest : public ::testing::Test {
 protected:
  // last_error starts at 0, so a nonzero value afterwards comes from the test's own calls.
  ScreenTest() {
    reset_error_slot();
    install({"test", HandlerKind::record_and_resume, nullptr});
    last_error = 0;
  }
  ~ScreenTest() override { reset_error_slot(); }

  std::string trimmed(int page, int row) const {
    std::string text = s_->row_text(page, row);
    // On an all-blank row find_last_not_of() gives npos, and npos + 1 wraps to 0, so the whole
    // text is erased and the result is "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  /// Writes "row r" on every row 1..25 of the active page.
  void label_rows() {
    // Each label ends by column 7, so even row 25 can be written without causing a line end or a
    // scroll.
    for (int r = 1; r <= Screen::kRows; ++r) {
      s_->locate(r, 1);
      s_->print("row " + std::to_string(r));
    }
  }

  // s_ must stay declared before s: members are initialised in declaration order, and s binds to
  // the object s_ owns.
  std::unique_ptr<Screen> s_ = std::make_unique<Screen>();
  Screen& s = *s_;
};

TEST_F(ScreenTest, PowerOnState) {
  EXPECT_EQ(s.active_page(), 0);
  EXPECT_EQ(s.shown_page(), 0);
  EXPECT_EQ(s.text_bottom(), 24);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 1);
  // The last cell of the last page, to show that the reset reaches the far corner.
  EXPECT_EQ(s.cell(7, 25, 80), (Cell{' ', 7, 0}));
}

TEST_F(ScreenTest, ZonesStartEveryFourteenColumns) {
  struct Case {
    int from;
    int row_after;
    int col_after;
  };
  // From column 14 one blank reaches 15, while from 15, already a zone start, a full 14 lead to
  // 29. Columns 71 and 80 have no later zone in the row, so the cursor goes to row 6, column 1.
  const Case cases[] = {{1, 5, 15},  {2, 5, 15},  {14, 5, 15}, {15, 5, 29}, {42, 5, 43},
                        {57, 5, 71}, {70, 5, 71}, {71, 6, 1},  {80, 6, 1}};
  for (const auto& c : cases) {
    s.locate(5, c.from);
    s.next_zone();
    EXPECT_EQ(s.row(), c.row_after) << c.from;
    EXPECT_EQ(s.col(), c.col_after) << c.from;
  }
}

TEST_F(ScreenTest, ZoneAndTabWriteBlanksInTheCurrentColours) {
  s.locate(3, 1);
  s.print("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  s.color(0, 3);
  s.locate(3, 3);
  s.next_zone();
  // From column 3 to the zone at 15 are 12 blanks, in columns 3..14, with two x's left on each
  // side.
  EXPECT_EQ(s.text_at(0, 3, 1, 16), "xx            xx");
  EXPECT_EQ(s.cell(0, 3, 3), (Cell{' ', 0, 3}));
  EXPECT_EQ(s.cell(0, 3, 15), (Cell{'x', 7, 0}));  // the zone start itself is not written

  s.color(4, 7);
  s.tab(20);
  EXPECT_EQ(s.col(), 20);
  // The tab blanks columns 15..19 and stops before 20, whose x survives.
  EXPECT_EQ(s.text_at(0, 3, 15, 6), "     x");
  EXPECT_EQ(s.cell(0, 3, 19), (Cell{' ', 4, 7}));
}

TEST_F(ScreenTest, TabToTheCursorColumnWritesNothing) {
  s.locate(4, 10);
  s.print("ab");
  // Printing left the cursor at column 12, so it is put back on the target column with text under
  // it.
  s.locate(4, 10);
  s.tab(10);
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.col(), 10);
  EXPECT_EQ(s.text_at(0, 4, 10, 2), "ab");
}

TEST_F(ScreenTest, TabPastTheColumnEndsTheLineFirst) {
  s.locate(6, 1);
  s.print("0123456789abcdefghij");
  s.locate(7, 1);
  s.print("ABCDEFGH");
  s.locate(6, 20);
  // The line end erases nothing, and the four blanks that follow cover only ABCD on row 7. Row 6
  // keeps its j under the old cursor.
  s.tab(5);
  EXPECT_EQ(s.row(), 7);
  EXPECT_EQ(s.col(), 5);
  EXPECT_EQ(trimmed(0, 6), "0123456789abcdefghij");
  EXPECT_EQ(trimmed(0, 7), "    EFGH");
}

TEST_F(ScreenTest, TabOutsideTheRowIsAnIllegalFunctionCall) {
  s.locate(2, 5);
  // The nearest values outside the valid range 1..80.
  for (int n : {0, 81}) {
    last_error = 0;
    s.tab(n);
    EXPECT_EQ(last_error, kIllegalFunctionCall) << n;
    EXPECT_EQ(s.col(), 5);
  }
}

TEST_F(ScreenTest, AnItemThatDoesNotFitStartsOnTheNextRow) {
  // Eight characters from column 75 would end in column 82, so the whole item moves down and row
  // 10 stays empty.
  s.locate(10, 75);
  s.print("12345678");
  EXPECT_EQ(trimmed(0, 10), "");
  EXPECT_EQ(trimmed(0, 11), "12345678");
  EXPECT_EQ(s.row(), 11);
  EXPECT_EQ(s.col(), 9);

  // Exactly to column 80: it fits, and the cursor moves on to the next row.
  s.locate(12, 73);
  s.print("abcdefgh");
  EXPECT_EQ(s.text_at(0, 12, 73, 8), "abcdefgh");
  EXPECT_EQ(s.row(), 13);
  EXPECT_EQ(s.col(), 1);
}

TEST_F(ScreenTest, AnItemLongerThanARowWrapsWhereItStands) {
  s.locate(2, 71);
  // The 100 characters split into 10 in columns 71..80 of row 2, 80 on row 3 and 10 on row 4,
  // which leaves the cursor at column 11.
  std::string item(100, 'q');
  s.print(item);
  EXPECT_EQ(s.text_at(0, 2, 71, 10), std::string(10, 'q'));
  EXPECT_EQ(trimmed(0, 3), std::string(80, 'q'));
  EXPECT_EQ(trimmed(0, 4), std::string(10, 'q'));
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.col(), 11);
}

TEST_F(ScreenTest, AFullRowAtColumnOneDoesNotSkipARow) {
  // Row 23 leaves one free row below, so a single line end does not scroll. An extra one would
  // scroll and carry the full row up to row 22, which is checked to be empty.
  s.locate(23, 1);
  s.print(std::string(80, '\xCD'));
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(trimmed(0, 22), "");
  EXPECT_EQ(trimmed(0, 24), "");
}

TEST_F(ScreenTest, LineEndOnTheBottomRowScrollsTheTextAreaOnly) {
  label_rows();
  // A colour other than the labels' shows that the row scrolled in is filled with the current
  // colours.
  s.color(7, 1);
  s.locate(24, 5);
  s.line_end();
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(trimmed(0, 1), "row 2");
  EXPECT_EQ(trimmed(0, 23), "row 24");
  EXPECT_EQ(trimmed(0, 24), "");
  EXPECT_EQ(s.cell(0, 24, 1), (Cell{' ', 7, 1}));
  EXPECT_EQ(trimmed(0, 25), "row 25");

  // A line end on row 25, outside the text area, scrolls rows 1..24 as well.
  s.locate(25, 10);
  s.line_end();
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(trimmed(0, 1), "row 3");
  EXPECT_EQ(trimmed(0, 25), "row 25");
}

TEST_F(ScreenTest, WritingColumnEightyOfTheBottomRowScrolls) {
  label_rows();
  s.locate(24, 80);
  // The character is stored before the line end scrolls, so it ends up on row 23 beside the label
  // that stood on row 24.
  s.print("x");
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.text_at(0, 23, 1, 6), "row 24");
  EXPECT_EQ(s.text_at(0, 23, 80, 1), "x");
  EXPECT_EQ(trimmed(0, 25), "row 25");
}

TEST_F(ScreenTest, AfterTheResetRowTwentyFiveScrollsToo) {
  label_rows();
  s.reset_text_area();
  EXPECT_EQ(s.text_bottom(), 25);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 1);
  s.locate(24, 1);
  // With the text area ending at 25, the first line end only moves down from 24. The second one
  // starts on the last row and scrolls all 25.
  s.line_end();
  EXPECT_EQ(s.row(), 25);  // row 24 is no longer the bottom
  EXPECT_EQ(trimmed(0, 1), "row 1");
  s.line_end();
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(trimmed(0, 1), "row 2");
  EXPECT_EQ(trimmed(0, 24), "row 25");
  EXPECT_EQ(trimmed(0, 25), "");
}

TEST_F(ScreenTest, ClearFillsTheTextAreaOfTheActivePage) {
  label_rows();
  // Page 0 keeps its labels, so the clear of page 1 can be checked against it.
  s.select_pages(1, -1);
  label_rows();
  s.color(7, 4);
  s.clear();
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 1);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(s.cell(1, r, 40), (Cell{' ', 7, 4})) << r;
  EXPECT_EQ(trimmed(1, 25), "row 25");
  EXPECT_EQ(trimmed(0, 3), "row 3");  // another page is untouched

  // Row 25 now belongs to the text area, so the same clear that spared it above blanks it.
  s.reset_text_area();
  s.clear();
  EXPECT_EQ(trimmed(1, 25), "");
  EXPECT_EQ(s.cell(1, 25, 1), (Cell{' ', 7, 4}));
}

TEST_F(ScreenTest, EachPageKeepsItsOwnCursor) {
  s.locate(5, 6);
  s.select_pages(2, -1);
  EXPECT_EQ(s.row(), 1);
  s.locate(9, 9);
  s.print("on two");
  s.select_pages(0, -1);
  EXPECT_EQ(s.row(), 5);
  EXPECT_EQ(s.col(), 6);
  // The eight leading blanks are columns 1..8, before the text at column 9.
  EXPECT_EQ(trimmed(2, 9), "        on two");
  EXPECT_EQ(trimmed(0, 9), "");
}

TEST_F(ScreenTest, ActiveAndShownPagesAreChosenApart) {
  s.select_pages(3, 5);
  EXPECT_EQ(s.active_page(), 3);
  EXPECT_EQ(s.shown_page(), 5);
  // The -1 must leave page 3 active while the shown page changes.
  s.select_pages(-1, 1);
  EXPECT_EQ(s.active_page(), 3);
  EXPECT_EQ(s.shown_page(), 1);
  s.print("A");
  EXPECT_EQ(s.text_at(3, 1, 1, 1), "A");
  EXPECT_EQ(s.text_at(1, 1, 1, 1), " ");
}

TEST_F(ScreenTest, CopyPageTakesCharactersAndColoursNotTheCursor) {
  s.color(0, 7);
  // Row 25 lies outside the text area here, so finding it on page 4 shows that a copy takes the
  // whole page.
  s.locate(25, 1);
  s.print("Screen 1 ");
  s.select_pages(4, -1);
  // A cursor position unlike page 0's, so a copied cursor would be noticed.
  s.locate(3, 3);
  s.select_pages(0, -1);
  s.copy_page(0, 4);
  EXPECT_EQ(s.row_text(4, 25), s.row_text(0, 25));
  EXPECT_EQ(s.cell(4, 25, 1), (Cell{'S', 0, 7}));
  s.select_pages(4, -1);
  EXPECT_EQ(s.row(), 3);
  EXPECT_EQ(s.col(), 3);
}

TEST_F(ScreenTest, FourPageAdapterRefusesPagesFourToSeven) {
  s.set_adapter_pages(4);
  // Page 3 is the highest one a four-page adapter accepts.
  s.select_pages(2, 3);
  EXPECT_EQ(last_error, 0);

  s.select_pages(7, 7);
  EXPECT_EQ(last_error, kIllegalFunctionCall);
  EXPECT_EQ(s.active_page(), 2);
  EXPECT_EQ(s.shown_page(), 3);

  last_error = 0;
  s.select_pages(0, 4);  // one bad page: nothing changes at all
  EXPECT_EQ(last_error, kIllegalFunctionCall);
  EXPECT_EQ(s.active_page(), 2);

  // Gives page 2 some text, so that a copy wrongly carried out would show on page 5.
  s.print("two");
  last_error = 0;
  s.copy_page(2, 5);
  EXPECT_EQ(last_error, kIllegalFunctionCall);
  EXPECT_EQ(trimmed(5, 1), "");

  s.set_adapter_pages(8);
  last_error = 0;
  s.select_pages(7, 7);
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(s.active_page(), 7);
}

TEST_F(ScreenTest, PositionsAndColoursOutOfRangeChangeNothing) {
  s.locate(3, 4);
  s.color(15, 7);
  struct Locate {
    int row, col;
  };
  // Each pair breaks one limit by one and keeps the other value valid, so both ends of rows and
  // columns are tested separately.
  for (auto [r, c] : {Locate{0, 1}, Locate{26, 1}, Locate{1, 0}, Locate{1, 81}}) {
    last_error = 0;
    s.locate(r, c);
    EXPECT_EQ(last_error, kIllegalFunctionCall) << r << "," << c;
    EXPECT_EQ(s.row(), 3);
    EXPECT_EQ(s.col(), 4);
  }
  // The same struct carries colour pairs here: {16, 0} is foreground 16 on background 0.
  for (auto [f, b] : {Locate{16, 0}, Locate{-1, 0}, Locate{7, 8}}) {
    last_error = 0;
    s.color(f, b);
    EXPECT_EQ(last_error, kIllegalFunctionCall) << f << " on " << b;
    EXPECT_EQ(s.fg(), 15);
    EXPECT_EQ(s.bg(), 7);
  }
  last_error = 0;
  s.select_pages(8, -1);
  EXPECT_EQ(last_error, kIllegalFunctionCall);
}

TEST_F(ScreenTest, GenerationMovesWithEveryChange) {
  // g is read again after each step, so every kind of change has to raise the generation by
  // itself.
  uint64_t g = s.generation();
  s.print("a");
  EXPECT_GT(s.generation(), g);
  g = s.generation();
  s.select_pages(-1, 2);
  EXPECT_GT(s.generation(), g);
  g = s.generation();
  s.line_end();
  EXPECT_GT(s.generation(), g);
  g = s.generation();
  s.locate(1, 1);
  EXPECT_GT(s.generation(), g);
  g = s.generation();
  EXPECT_EQ(s.row_text(0, 1)[0], 'a');  // reading changes nothing
  EXPECT_EQ(s.generation(), g);
}

}  // namespace
}  // namespace korvel
