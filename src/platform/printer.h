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
/// Ends a printout job (a spooler pipe prints it). A job that fails at its
/// end (a spooler command that fails) raises its error like a write.
void printer_end_job();
/// Ends a printout job without raising: an error was found before, or everything closes.
void printer_end_job_quietly();

// For closing and forgetting every channel (channels.cc).
/// True while a printout has been started and not yet ended.
bool printout_under_way();
void forget_printer();

}  // namespace korvel
