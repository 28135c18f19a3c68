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

/// Calls a screen operation of two whole numbers with both arguments rounded.
void with_whole(void (Screen::*operation)(int, int), double a, double b) {
  int x, y;
  if (whole(a, x) && whole(b, y)) (screen().*operation)(x, y);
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
  with_whole(&Screen::locate, row, col);
}

void color(double fg, double bg) {
  with_whole(&Screen::color, fg, bg);
}

void select_page(double active, double shown) {
  with_whole(&Screen::select_pages, active, shown);
}

void copy_page(double from, double to) {
  with_whole(&Screen::copy_page, from, to);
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
