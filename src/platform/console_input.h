// Typed input on the console: the console input line, the whole-line input
// and the wait for a key. Each repetition of their waits collects keys; a
// trapped press made while a line is typed is served after Enter.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

/// A console input line for one text variable: prompt, "? " unless
/// question_mark is false, a line edited with Backspace and ended by Enter.
/// Leading and trailing blanks are dropped, double quotes may enclose the text;
/// a line with more comma-separated items than one gets "Redo from start" on
/// the next row and is asked again. Trapped presses are served after Enter.
void input_line(std::string_view prompt, bool question_mark, std::string& answer);
/// Whole-line input: the prompt without "? ", the typed line exactly; a terminal
/// that hangs up meanwhile ends it as an empty line does.
void line_input(std::string_view prompt, std::string& answer);

/// Waits for a key in the keyboard stream (each repetition a statement boundary).
std::string wait_for_key();

}  // namespace korvel
