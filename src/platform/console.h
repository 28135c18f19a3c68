// The console as the program's routines use it: the active page of the screen
// model, BASIC style. Rows, columns and pages given as singles are rounded
// halves to even; every failure goes through raise_error().
#pragma once

#include <cstdint>
#include <string>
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

/// A console input line for one text variable: prompt, "? " unless
/// question_mark is false, a line edited with Backspace and ended by Enter.
/// Leading and trailing blanks are dropped, double quotes may enclose the text;
/// a line with more comma-separated items than one gets "Redo from start" on
/// the next row and is asked again. Trapped presses are served after Enter.
void input_line(std::string_view prompt, bool question_mark, std::string& answer);
/// Whole-line input: the prompt without "? ", the typed line exactly.
void line_input(std::string_view prompt, std::string& answer);

/// Waits for a key in the keyboard stream (each repetition a statement boundary).
std::string wait_for_key();

}  // namespace korvel
