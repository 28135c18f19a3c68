// The PC's text screen as a pure model: eight video pages of 25 x 80 cells.
//
// Rows and columns count from 1. One page is active (all writing goes there),
// one is shown (the terminal draws it). The text area is rows 1..24 until it is
// reset to the whole screen; clearing and scrolling touch only the text area.
// Items are written at the active page's cursor: an item that does not fit in
// what remains of the row starts on the next row; writing into column 80 moves
// the cursor to column 1 of the next row (scrolling on the last row of the text
// area). Errors (a page the adapter lacks) are raised through raise_error().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/print_columns.h"

namespace korvel {

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;  ///< 0..15
  uint8_t bg = 0;  ///< 0..7
  bool operator==(const Cell&) const = default;
};
// Rows of cells are compared as bytes: equal cells must be equal bytes.
static_assert(sizeof(Cell) == 3 && std::has_unique_object_representations_v<Cell>);

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kPages = 8;

  Screen();
  /// Power-on state: all pages blank in 7 on 0, cursors at 1,1, page 0 active and
  /// shown, text area rows 1..24, eight pages.
  void reset();

  /// 8, or 4 for an adapter with four pages (pages 4..7 then raise error 5).
  void set_adapter_pages(int pages);

  /// Selects the active and/or shown page; -1 leaves one unchanged. A page the
  /// adapter lacks raises error 5 and changes nothing.
  void select_pages(int active, int shown);
  int active_page() const { return active_; }
  int shown_page() const { return shown_; }

  void copy_page(int from, int to);
  /// Fills the text area of the active page with blanks in the current colours;
  /// cursor to 1,1.
  void clear();
  /// The text area becomes rows 1..25; cursor to 1,1.
  void reset_text_area();
  int text_bottom() const { return bottom_; }

  void locate(int row, int col);
  void color(int fg, int bg);
  int fg() const { return fg_; }
  int bg() const { return bg_; }
  int row() const;  ///< cursor row of the active page
  int col() const;  ///< cursor column of the active page

  /// Writes a text item at the cursor.
  void print(std::string_view text);
  /// Moves to the next print zone (columns 1, 15, 29, 43, 57, 71).
  void next_zone();
  /// Column 1 of the next row; on the last row of the text area, scrolls it.
  void line_end();
  /// Blanks up to column n - 1 (after a line end when the cursor is past n).
  void tab(int n);

  const Cell& cell(int page, int row, int col) const;
  /// The 80 characters of a row, as bytes.
  std::string row_text(int page, int row) const;
  /// Characters of columns col..col+len-1 of a row.
  std::string text_at(int page, int row, int col, int len) const;

  /// Bumped by every change, so a terminal can tell whether to redraw.
  uint64_t generation() const { return generation_; }
  /// The generation of the last change to the cells of a row: a terminal that
  /// drew the page at a later generation need not look at the row again.
  uint64_t row_changed(int page, int row) const { return row_changed_.at(page).at(row - 1); }

 private:
  void put_char(uint8_t ch);
  /// Carries out a print zone or a tab: a line end first if asked, then blanks.
  void move(ColumnMove m);
  void scroll_text_area();
  /// Bumps the generation for a change to rows first..last - 1 (from 0) of a page.
  void cells_changed(int page, int first, int last);
  struct Cursor {
    int row = 1;
    int col = 1;
  };
  std::array<std::array<std::array<Cell, kCols>, kRows>, kPages> pages_{};
  std::array<Cursor, kPages> cursors_{};
  int active_ = 0;
  int shown_ = 0;
  int adapter_pages_ = 8;
  int bottom_ = 24;
  int fg_ = 7;
  int bg_ = 0;
  uint64_t generation_ = 0;
  std::array<std::array<uint64_t, kRows>, kPages> row_changed_{};
};

}  // namespace korvel
