#include "platform/console.h"

#include "platform/errors.h"
#include "platform/numbers.h"

namespace korvel {
namespace {

/// A single argument rounded to a whole number; false after raising Overflow
/// for one beyond 16 bits, so the operation then does nothing.
bool whole(double v, int& out) {
  // -32768.5 rounds to the even -32768; 32767.5 rounds out of range.
  if (!(v >= -32768.5 && v < 32767.5)) {
    raise_error(kOverflow);
    return false;
  }
  out = index_round(v);
  return true;
}

}  // namespace

Screen& screen() {
  static Screen the_screen;
  return the_screen;
}

void cls() {
  screen().clear();
}

void view_reset() {
  screen().reset_text_area();
}

void locate(double row, double col) {
  int r, c;
  if (whole(row, r) && whole(col, c)) screen().locate(r, c);
}

void color(double fg, double bg) {
  int f, b;
  if (whole(fg, f) && whole(bg, b)) screen().color(f, b);
}

void select_page(double active, double shown) {
  int a, s;
  if (whole(active, a) && whole(shown, s)) screen().select_pages(a, s);
}

void copy_page(double from, double to) {
  int f, t;
  if (whole(from, f) && whole(to, t)) screen().copy_page(f, t);
}

void print(std::string_view text) {
  screen().print(text);
}

void print_number(float v) {
  screen().print(console_number(v));
}

void print_number(int16_t v) {
  screen().print(console_number(v));
}

void print_number(int32_t v) {
  screen().print(console_number(v));
}

void print_zone() {
  screen().next_zone();
}

void print_line() {
  screen().line_end();
}

void print_tab(double col) {
  int c;
  if (whole(col, c)) screen().tab(c);
}

}  // namespace korvel
