/*
 * Keeps the cells, cursors and colours of every page in memory. Printing, zones and tabs all reach
 * put_char(), which writes one cell at the active page's cursor and leaves row changes to
 * line_end(). Arguments refused with an error return before any state has changed.
 */
#include "platform/screen.h"

#include "platform/errors.h"
#include "platform/print_columns.h"

namespace korvel {
namespace {

constexpr PrintColumns kRowColumns{Screen::kCols};

}  // namespace

Screen::Screen() {
  reset();
}

void Screen::reset() {
  for (auto& page : pages_)
    for (auto& row : page) row.fill(Cell{});
  cursors_.fill(Cursor{});
  active_ = 0;
  shown_ = 0;
  adapter_pages_ = kPages;
  bottom_ = kRows - 1;
  fg_ = 7;
  bg_ = 0;
  // The generation counts on through a reset instead of restarting, so every row looks newer than
  // whatever a terminal drew before.
  for (int p = 0; p < kPages; ++p) cells_changed(p, 0, kRows);
}

void Screen::set_adapter_pages(int pages) {
  adapter_pages_ = pages == 4 ? 4 : kPages;
  ++generation_;
}

void Screen::select_pages(int active, int shown) {
  // Both arguments are checked before either is stored. With four pages, (0, 4) fails on the 4 and
  // the active page stays as it was.
  auto usable = [this](int p) { return p == -1 || (p >= 0 && p < adapter_pages_); };
  if (!usable(active) || !usable(shown)) {
    raise_error(kIllegalFunctionCall);
    return;
  }
  if (active != -1) active_ = active;
  if (shown != -1) shown_ = shown;
  ++generation_;
}

// Characters and colours only: the cursor of the target page stays where it
// was, as with the video memory copy of the PC (cursors are kept apart).
void Screen::copy_page(int from, int to) {
  if (from < 0 || from >= adapter_pages_ || to < 0 || to >= adapter_pages_) {
    raise_error(kIllegalFunctionCall);
    return;
  }
  pages_[to] = pages_[from];
  cells_changed(to, 0, kRows);
}

void Screen::clear() {
  auto& page = pages_[active_];
  // bottom_ counts from 1, so as an exclusive bound on indices from 0 it covers rows 1..bottom_:
  // 24 gives indices 0..23 and leaves row 25 alone.
  for (int r = 0; r < bottom_; ++r)
    page[r].fill(Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)});
  cursors_[active_] = Cursor{};
  cells_changed(active_, 0, bottom_);
}

void Screen::reset_text_area() {
  bottom_ = kRows;
  cursors_[active_] = Cursor{};
  ++generation_;
}

void Screen::locate(int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    raise_error(kIllegalFunctionCall);
    return;
  }
  cursors_[active_] = Cursor{row, col};
  ++generation_;
}

void Screen::color(int fg, int bg) {
  if (fg < 0 || fg > 15 || bg < 0 || bg > 7) {
    raise_error(kIllegalFunctionCall);
    return;
  }
  fg_ = fg;
  bg_ = bg;
  ++generation_;
}

int Screen::row() const {
  return cursors_[active_].row;
}

int Screen::col() const {
  return cursors_[active_].col;
}

void Screen::print(std::string_view text) {
  if (text.empty()) return;
  // Decided once for the whole item, before its first character is written.
  if (kRowColumns.item_starts_new_line(col(), text.size())) line_end();
  for (char ch : text) put_char(static_cast<uint8_t>(ch));
}

void Screen::next_zone() {
  move(kRowColumns.zone(col()));
}

void Screen::line_end() {
  Cursor& c = cursors_[active_];
  // The cursor can stand below the text area, on row 25 while bottom_ is 24. That case scrolls too
  // and brings the cursor back to row 24.
  if (c.row >= bottom_) {
    scroll_text_area();
    c = Cursor{bottom_, 1};
  } else {
    c = Cursor{c.row + 1, 1};
  }
  ++generation_;
}

void Screen::tab(int n) {
  if (n < 1 || n > kCols) {
    raise_error(kIllegalFunctionCall);
    return;
  }
  move(kRowColumns.tab(col(), n));
}

void Screen::move(ColumnMove m) {
  // The blanks count from column 1 of the new row, so the line end must come first.
  if (m.line_end) line_end();
  for (int i = 0; i < m.blanks; ++i) put_char(' ');
}

const Cell& Screen::cell(int page, int row, int col) const {
  return pages_.at(page).at(row - 1).at(col - 1);
}

std::string Screen::row_text(int page, int row) const {
  std::string out;
  for (const Cell& cl : pages_.at(page).at(row - 1)) out += static_cast<char>(cl.ch);
  return out;
}

std::string Screen::text_at(int page, int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c <= kCols; ++c)
    out += static_cast<char>(cell(page, row, c).ch);
  return out;
}

void Screen::put_char(uint8_t ch) {
  Cursor& c = cursors_[active_];
  pages_[active_][c.row - 1][c.col - 1] =
      Cell{ch, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
  cells_changed(active_, c.row - 1, c.row);
  // Moving on at once keeps the stored column within 1..80, which the cell index above relies on.
  if (kRowColumns.char_ends_line(c.col))
    line_end();
  else
    ++c.col;
}

void Screen::scroll_text_area() {
  auto& page = pages_[active_];
  // Going from the top down, each row is copied before it is overwritten.
  for (int r = 0; r + 1 < bottom_; ++r) page[r] = page[r + 1];
  page[bottom_ - 1].fill(Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)});
  cells_changed(active_, 0, bottom_);
}

void Screen::cells_changed(int page, int first, int last) {
  ++generation_;
  // All rows of one change share the same new generation.
  for (int r = first; r < last; ++r) row_changed_[page][r] = generation_;
}

}  // namespace korvel
