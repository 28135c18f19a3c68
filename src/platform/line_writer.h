// The column counter of a file or the printer, and the bytes that an item, a
// print zone, a tab or a line end put out from the current column.
//
// Each operation is rendered first and counted only once its bytes have been
// written, so a failed write leaves the counter where it was.
#pragma once

#include <string>
#include <string_view>

#include "platform/print_columns.h"

namespace korvel {

class LineWriter {
 public:
  /// width 0: no line width (files); 80: items that do not fit and column 80
  /// end the line, and the last zone begins at column 71 (the printer).
  explicit LineWriter(int width) : columns_(width) {}

  std::string item(std::string_view text) const;
  std::string zone() const;
  /// Blanks up to column n - 1, after a line end when the column is past n.
  std::string tab(int n) const;
  std::string line_end() const { return "\r\n"; }

  /// Counts bytes that went out: a CR returns to column 1, an LF keeps the column.
  void advance(std::string_view sent);
  void reset() { column_ = 1; }

 private:
  /// Appends one byte at column `col`, ending the line after the last column.
  void put(std::string& out, int& col, char c) const;
  /// The bytes of a print zone or a tab: a line end first if asked, then blanks.
  std::string move(ColumnMove m) const;
  PrintColumns columns_;
  int column_ = 1;
};

}  // namespace korvel
