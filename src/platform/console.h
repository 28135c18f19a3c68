// The console as the program's routines use it: the active page of the screen
// model, BASIC style. Rows, columns and pages given as singles are rounded
// halves to even; every failure goes through raise_error().
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace korvel {

/// The program's screen (the one the machine shows).
Screen& screen();

void cls();
void view_reset();  ///< text area becomes rows 1..25
void locate(double row, double col);
void color(double fg, double bg);
/// Selects the active and the shown page in one selection; -1 leaves one unchanged.
void select_page(double active, double shown);
void copy_page(double from, double to);

/// Text item with nothing after it.
void print(std::string_view text);
/// Number item in the console number form.
void print_number(float v);
void print_number(int16_t v);
void print_number(int32_t v);
void print_zone();  ///< move to the next print zone
void print_line();  ///< line end
void print_tab(double col);

}  // namespace korvel
