/*
 * Turns a byte stream into a grid of styled cells, as a terminal would. Bytes enter through feed,
 * which cuts them into escape sequences, control bytes and UTF-8 characters; sequences go to csi,
 * and from there to sgr or erase, while characters go to put. All of them share the cursor, the
 * pen (the current colours and attributes) and the pending wrap flag, so the result depends on the
 * order of the bytes but not on how they are split between calls.
 */
#include "testing/vt_screen.h"

#include <algorithm>
#include <cstdlib>

namespace korvel::testing {

VtScreen::VtScreen(int rows, int cols)
    : rows_(rows),
      cols_(cols),
      cells_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)) {}

// The range is cut to the grid, so callers may pass an end past the last cell. Only the pen's
// background carries over; bold, reverse and foreground return to their defaults.
void VtScreen::erase(int from, int to) {
  VtCell blank;
  blank.bg = pen_.bg;  // erasing fills with the background in use (bce)
  for (int i = std::max(from, 0); i < std::min(to, rows_ * cols_); ++i)
    cells_[static_cast<std::size_t>(i)] = blank;
}

void VtScreen::line_feed() {
  if (r_ < rows_ - 1) {
    ++r_;
    return;
  }
  // On the bottom row the cursor stays and the grid scrolls: the top row is dropped and resize
  // adds a default row at the end, which keeps the size at rows_ * cols_.
  cells_.erase(cells_.begin(), cells_.begin() + cols_);
  cells_.resize(index(rows_, 0));
}

// With 80 columns the 80th character leaves the cursor on column 79 with the wrap pending, and the
// 81st moves to the next row first. The bottom right cell can thus be filled without scrolling.
void VtScreen::put(char32_t ch) {
  if (pending_wrap_) {
    pending_wrap_ = false;
    c_ = 0;
    line_feed();
  }
  VtCell cell = pen_;
  cell.ch = ch;
  cells_[index(r_, c_)] = cell;
  if (c_ == cols_ - 1) {
    pending_wrap_ = true;  // the wrap waits for the next character (xenl)
  } else {
    ++c_;
  }
}

void VtScreen::sgr(const std::vector<int>& p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      pen_ = VtCell{};
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 22) {
      pen_.bold = false;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 27) {
      pen_.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = v - 30;
    } else if (v == 39) {
      pen_.fg = -1;
    } else if (v >= 40 && v <= 47) {
      pen_.bg = v - 40;
    } else if (v == 49) {
      pen_.bg = -1;
    } else if (v >= 90 && v <= 97) {
      // Bright colours follow the eight plain ones: 90 gives 8 and 97 gives 15.
      pen_.fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen_.bg = v - 100 + 8;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? pen_.fg : pen_.bg) = p[i + 2];
      // Skips the two operands, or 38;5;1 would set colour 1 and then also turn on bold.
      i += 2;
    }
  }
}

void VtScreen::csi(char final, std::string_view params) {
  const bool private_mode = !params.empty() && (params[0] == '?' || params[0] == '>');
  std::vector<int> p;
  if (!private_mode) {
    std::size_t at = 0;
    // The <= makes empty fields count as 0: "" gives {0}, so a bare ESC [ m resets the pen, and
    // ";7" gives {0, 7}.
    while (at <= params.size()) {
      const std::size_t end = std::min(params.find(';', at), params.size());
      p.push_back(std::atoi(std::string(params.substr(at, end - at)).c_str()));
      at = end + 1;
    }
  }
  if (private_mode) return;  // modes: the cursor's visibility, keypad, the alternate screen
  const auto arg = [&](std::size_t i, int dflt) { return i < p.size() && p[i] != 0 ? p[i] : dflt; };
  // A colour change between the last column and the next character must not cancel the wrap.
  pending_wrap_ = final == 'm' ? pending_wrap_ : false;
  switch (final) {
    case 'H':
    case 'f':
      // Positions arrive counted from 1: "5;10" gives row 4, column 9. The clamp keeps the cursor
      // inside the grid, which index() does not check.
      r_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      c_ = std::clamp(arg(1, 1) - 1, 0, cols_ - 1);
      break;
    case 'd':
      r_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      break;
    case 'G':
    case '`':
      c_ = std::clamp(arg(0, 1) - 1, 0, cols_ - 1);
      break;
    case 'A':
      r_ = std::max(r_ - arg(0, 1), 0);
      break;
    case 'B':
      r_ = std::min(r_ + arg(0, 1), rows_ - 1);
      break;
    case 'C':
      c_ = std::min(c_ + arg(0, 1), cols_ - 1);
      break;
    case 'D':
      c_ = std::max(c_ - arg(0, 1), 0);
      break;
    case 'J': {
      const int mode = p.empty() ? 0 : p[0];
      const int here = r_ * cols_ + c_;
      if (mode == 0) erase(here, rows_ * cols_);
      // The + 1 includes the cursor's own cell.
      if (mode == 1) erase(0, here + 1);
      if (mode == 2 || mode == 3) erase(0, rows_ * cols_);
      break;
    }
    case 'K': {
      const int mode = p.empty() ? 0 : p[0];
      const int start = r_ * cols_;
      if (mode == 0) erase(start + c_, start + cols_);
      if (mode == 1) erase(start, start + c_ + 1);
      if (mode == 2) erase(start, start + cols_);
      break;
    }
    case 'X':
      erase(r_ * cols_ + c_, r_ * cols_ + c_ + arg(0, 1));
      break;
    case 'm':
      sgr(p);
      break;
    default:
      break;  // scrolling regions, reports, window operations: not drawn
  }
}

// Each break below leaves i at the start of an unfinished item, whose bytes wait in pending_ and
// are read again in front of the next call's.
void VtScreen::feed(std::string_view bytes) {
  std::string data = pending_ + std::string(bytes);
  pending_.clear();
  std::size_t i = 0;
  while (i < data.size()) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (b == 0x1b) {
      if (i + 1 >= data.size()) break;
      const char kind = data[i + 1];
      if (kind == '[') {
        std::size_t j = i + 2;
        while (j < data.size() && (static_cast<unsigned char>(data[j]) < 0x40 ||
                                   static_cast<unsigned char>(data[j]) > 0x7e))
          ++j;
        if (j >= data.size()) break;
        csi(data[j], std::string_view(data).substr(i + 2, j - i - 2));
        i = j + 1;
      } else if (kind == ']') {
        std::size_t j = i + 2;
        while (j < data.size() && data[j] != '\a' && !(data[j] == '\x1b' && j + 1 < data.size()))
          ++j;
        if (j >= data.size()) break;
        const std::string_view text = std::string_view(data).substr(i + 2, j - i - 2);
        // Stores a copy, so later bytes do not alter the marked screen.
        if (text == "korvel-check") marks_.push_back(cells_);
        i = j + (data[j] == '\a' ? 1 : 2);
      } else if (kind == '(' || kind == ')' || kind == '*' || kind == '+' || kind == '#') {
        if (i + 2 >= data.size()) break;
        i += 3;  // a character set chosen: drawn the same here
      } else if (kind == '7') {
        saved_r_ = r_, saved_c_ = c_;
        i += 2;
      } else if (kind == '8') {
        r_ = saved_r_, c_ = saved_c_;
        i += 2;
      } else {
        i += 2;  // ESC =, ESC >, ESC M and the like
      }
      continue;
    }
    if (b < 0x20 || b == 0x7f) {
      if (b == '\r') c_ = 0, pending_wrap_ = false;
      if (b == '\n') line_feed();
      if (b == '\b' && c_ > 0) --c_, pending_wrap_ = false;
      ++i;
      continue;
    }
    // One UTF-8 character.
    const int extra = b < 0x80         ? 0
                      : (b >> 5) == 6  ? 1
                      : (b >> 4) == 14 ? 2
                      : (b >> 3) == 30 ? 3
                                       : 0;
    if (i + static_cast<std::size_t>(extra) >= data.size() && extra > 0) break;
    // The mask strips the length bits of the lead byte: for E2 94 80 extra is 2, the lead gives 2,
    // and the two six-bit steps give 0x94 and then 0x2500.
    char32_t cp = extra == 0 ? b : (b & (0x3f >> extra));
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(data[i + static_cast<std::size_t>(k)]) & 0x3f);
    put(cp);
    i += 1 + static_cast<std::size_t>(extra);
  }
  pending_ = data.substr(i);
}

}  // namespace korvel::testing
