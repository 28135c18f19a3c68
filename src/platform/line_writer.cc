/*
 * Renders items, zones and tabs into strings on a local copy of the column; the counter stays put
 * until the caller passes the bytes sent to advance().
 */
#include "platform/line_writer.h"

namespace korvel {

void LineWriter::put(std::string& out, int& col, char c) const {
  out += c;
  if (c == '\r') {
    col = 1;
  } else if (c != '\n') {
    if (columns_.char_ends_line(col)) {
      out += line_end();
      col = 1;
    } else {
      ++col;
    }
  }
}

std::string LineWriter::move(ColumnMove m) const {
  std::string out;
  int col = column_;
  if (m.line_end) {
    out += line_end();
    col = 1;
  }
  for (int i = 0; i < m.blanks; ++i) put(out, col, ' ');
  return out;
}

std::string LineWriter::item(std::string_view text) const {
  std::string out;
  int col = column_;
  if (columns_.item_starts_new_line(col, text.size())) {
    out += line_end();
    col = 1;
  }
  for (char c : text) put(out, col, c);
  return out;
}

std::string LineWriter::zone() const {
  return move(columns_.zone(column_));
}

std::string LineWriter::tab(int n) const {
  return move(columns_.tab(column_, n));
}

// Needs no width check: a line end that put() added is among the bytes, and its CR brings the
// column back to 1.
void LineWriter::advance(std::string_view sent) {
  for (char c : sent) {
    if (c == '\r')
      column_ = 1;
    else if (c != '\n')
      ++column_;
  }
}

}  // namespace korvel
