// The print-item rules of the console, the printer and files, as arithmetic on
// one column: whether an item starts a new line, where a print zone or a tab
// leads, and when writing a character ends the line by itself.
//
// Columns count from 1. A line width of 0 means no width (a file): nothing
// wraps, and the print zones go on without end.
#pragma once

#include <cstddef>

namespace korvel {

/// Print zones begin every 14 columns: 1, 15, 29, 43, 57, 71 on an 80-column line.
inline constexpr int kZoneWidth = 14;

/// What a print zone or a tab does from a column: end the line first or not,
/// then write this many blanks.
struct ColumnMove {
  bool line_end = false;
  int blanks = 0;
  bool operator==(const ColumnMove&) const = default;
};

class PrintColumns {
 public:
  explicit constexpr PrintColumns(int width) : width_(width) {}

  /// An item that does not fit in what remains of the line starts on the next
  /// one; an item longer than a whole line simply wraps.
  constexpr bool item_starts_new_line(int col, std::size_t length) const {
    const auto len = static_cast<long>(length);
    return width_ > 0 && col > 1 && len <= width_ && col + len - 1 > width_;
  }

  /// Writing a character into the last column ends the line.
  constexpr bool char_ends_line(int col) const { return width_ > 0 && col >= width_; }

  /// The next print zone; from the last zone of the line on, that is the start
  /// of the next line.
  constexpr ColumnMove zone(int col) const {
    const int next = ((col - 1) / kZoneWidth + 1) * kZoneWidth + 1;
    if (width_ > 0 && next > width_) return {true, 0};
    return {false, next - col};
  }

  /// Blanks up to column n - 1; when the column is already past n, the line
  /// ends first and the blanks go up to column n - 1 of the new line.
  constexpr ColumnMove tab(int col, int n) const {
    if (col > n) return {true, n - 1};
    return {false, n - col};
  }

 private:
  int width_;
};

}  // namespace korvel
