/*
 * Builds the escape sequences that turn one picture of the terminal into the next, without sending
 * them itself. setup works out the attribute string of each colour pair in advance; paint then
 * walks the cells and appends moves, attributes and characters through small helpers, which skip a
 * move or attribute the terminal already has. That bookkeeping changes as the bytes are built, so
 * a caller must send the returned string whole, and setup must run before the first paint.
 */
#include "platform/linux/terminal_painter.h"

#include <charconv>
#include <cstring>

#include "platform/cp437.h"

namespace korvel {
namespace {

// The PC's colour numbers 0..7 (black, blue, green, cyan, red, magenta, brown,
// white) as ANSI colour numbers; the older setf/setb take the PC's order as it is.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The %i adds one to both parameters, hence the r + 1 and c + 1 where move_to builds this string
// by hand.
constexpr char kAnsiCup[] = "\x1b[%i%p1%d;%p2%dH";

void append_number(std::string& out, int n) {
  char buf[12];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

}  // namespace

// A "$<" with no closing ">" is kept as ordinary text. Setting i to the ">" lets the loop's own
// increment step past it: "a$<5>b" gives "ab".
std::string without_padding(std::string_view cap) {
  std::string out;
  for (std::size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
      const std::size_t end = cap.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += cap[i];
  }
  return out;
}

void TerminalPainter::setup(const TerminalStrings& strings, bool utf8, ParamFormat format) {
  t_ = strings;
  for (std::string* s : {&t_.sgr0, &t_.bold, &t_.rev, &t_.civis, &t_.cnorm, &t_.clear})
    *s = without_padding(*s);
  format_ = format;
  utf8_ = utf8;
  ansi_cup_ = t_.cup == kAnsiCup;
  // Colours need a foreground and a background string of the same family; setaf with only setb
  // does not count.
  const bool has_colour_strings =
      (!t_.setaf.empty() && !t_.setab.empty()) || (!t_.setf.empty() && !t_.setb.empty());
  colours_ = t_.colours >= 8 && has_colour_strings;
  colours16_ = colours_ && t_.colours >= 16;
  const bool ansi = !t_.setaf.empty() && !t_.setab.empty();
  // attr_of must index this table the same way, as fg * 8 + bg. Bright blue on blue (9, 1) is
  // entry 73: with setaf and 16 colours it asks for 4 + 8 = 12 on 4, with 8 colours for bold and 4
  // on 4.
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      std::string a = t_.sgr0;
      if (colours_) {
        if (!colours16_ && fg >= 8) a += t_.bold;
        const int f = (ansi ? kAnsiColour[fg & 7] : fg & 7) + (colours16_ && fg >= 8 ? 8 : 0);
        const int b = ansi ? kAnsiColour[bg] : bg;
        a += without_padding(format_(ansi ? t_.setaf : t_.setf, f, 0));
        a += without_padding(format_(ansi ? t_.setab : t_.setb, b, 0));
      } else {
        if (fg >= 8) a += t_.bold;
        if (bg != 0) a += t_.rev;
      }
      attr_bytes_[static_cast<std::size_t>(fg) * 8 + static_cast<std::size_t>(bg)] = a;
    }
  }
  forget();
}

int TerminalPainter::attr_of(const Cell& cell) const {
  return (cell.fg & 15) * 8 + (cell.bg & 7);
}

void TerminalPainter::move_to(std::string& out, int r, int c) {
  if (r == cur_r_ && c == cur_c_) return;
  if (ansi_cup_) {
    out += "\x1b[";
    append_number(out, r + 1);
    out += ';';
    append_number(out, c + 1);
    out += 'H';
  } else {
    out += without_padding(format_(t_.cup, r, c));
  }
  cur_r_ = r;
  cur_c_ = c;
}

void TerminalPainter::set_attr(std::string& out, int attr) {
  if (attr == attr_) return;
  out += attr_bytes_[static_cast<std::size_t>(attr)];
  attr_ = attr;
}

void TerminalPainter::put_char(std::string& out, uint8_t pc_byte) {
  const char32_t cp = cp437_to_unicode(pc_byte);
  if (cp == 0) {
    out += ' ';
  } else if (utf8_) {
    out += utf8(cp);
  } else {
    out += cp437_without_utf8(cp);
  }
}

std::string TerminalPainter::paint(
    const Screen& s, int page, bool cursor, int rows, int cols,
    std::array<Cell, std::size_t{Screen::kRows} * Screen::kCols>* shown, bool whole,
    uint64_t since) {
  std::string out;
  // With no record to compare against, whole also keeps the comparisons below from reading through
  // a null `was`.
  whole = whole || shown == nullptr;
  if (whole) {
    // Cleared in the status row's white on blue, as the blank cells of the page are.
    set_attr(out, attr_of(Cell{' ', 7, 1}));
    out += t_.clear;
    cur_r_ = cur_c_ = -1;
  }
  // Writing the terminal's very last cell would scroll it where the margin wraps at once.
  const bool last_cell_scrolls =
      t_.am && !t_.xenl && rows == Screen::kRows && cols == Screen::kCols;
  for (int r = 0; r < Screen::kRows; ++r) {
    if (!whole && s.row_changed(page, r + 1) <= since) continue;
    const Cell* row = &s.cell(page, r + 1, 1);
    Cell* was = shown != nullptr ? &(*shown)[static_cast<std::size_t>(r) * Screen::kCols] : nullptr;
    // Most rows are as shown: one block compare instead of 80 cell compares.
    if (!whole && std::memcmp(row, was, sizeof(Cell) * Screen::kCols) == 0) continue;
    for (int c = 0; c < Screen::kCols; ++c) {
      if (!whole && row[c] == was[c]) continue;
      if (was != nullptr) was[c] = row[c];
      // The skipped corner is already recorded as shown, so it is not found changed again on every
      // draw.
      if (last_cell_scrolls && r == Screen::kRows - 1 && c == Screen::kCols - 1) continue;
      move_to(out, r, c);
      set_attr(out, attr_of(row[c]));
      put_char(out, row[c].ch);
      // Past the last column terminals differ: the next move is always made.
      if (++cur_c_ >= cols) cur_r_ = cur_c_ = -1;
    }
  }
  if (cursor) {
    move_to(out, s.row() - 1, s.col() - 1);
    if (cursor_shown_ != 1) out += t_.cnorm;
    cursor_shown_ = 1;
  } else if (cursor_shown_ != 0) {
    out += t_.civis;
    cursor_shown_ = 0;
  }
  return out;
}

// The caller's record of shown cells is not touched here, so the next paint has to be a whole one
// to replace the notice.
std::string TerminalPainter::notice(const std::vector<std::string>& lines) {
  std::string out = t_.sgr0 + t_.clear;
  attr_ = -1;
  cur_r_ = cur_c_ = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    move_to(out, static_cast<int>(i), 0);
    out += lines[i];
    cur_r_ = cur_c_ = -1;
  }
  if (cursor_shown_ != 0) out += t_.civis;
  cursor_shown_ = 0;
  return out;
}

}  // namespace korvel
