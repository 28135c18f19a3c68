// The printer LPT1: items as on the console, with its own column counter and
// a line width of 80, lines ending in CR LF. A printer that fails raises its
// error through raise_error().
#pragma once

#include <cstdint>
#include <string_view>

namespace korvel {

void lprint(std::string_view text);
void lprint_number(float v);
void lprint_number(int16_t v);
void lprint_number(int32_t v);
void lprint_zone();
void lprint_tab(int col);
void lprint_line_end();
/// Ends a printout job (a spooler pipe prints it).
void printer_end_job();

}  // namespace korvel
