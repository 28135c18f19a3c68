/*
 * Passes console calls on to the one shared Screen, first rounding position, colour and page
 * arguments to 16-bit integers and turning numbers into their console form.
 */
#include "platform/console.h"

#include "platform/numbers.h"

namespace korvel {
namespace {

/// Calls a screen operation with both arguments rounded to whole numbers; an
/// argument beyond 16 bits raises Overflow and the operation does nothing.
void with_whole(void (Screen::*operation)(int, int), double a, double b) {
  int16_t x, y;
  // The && stops at the first argument that does not fit, so one call raises Overflow at most
  // once, and the screen is touched only when both fit.
  if (store_integer(x, a) && store_integer(y, b)) (screen().*operation)(x, y);
}

}  // namespace

Screen& screen() {
  // Built at the first call, so no caller can reach it before it is constructed.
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
  int16_t c;
  if (store_integer(c, col)) screen().tab(c);
}

}  // namespace korvel
