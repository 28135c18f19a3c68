// Number texts and conversions, byte for byte as the PC's BASIC wrote them.
//
// Singles are float, integers int16_t, longs int32_t. number_text puts a blank
// (or "-") in the sign place; a single keeps at most 7 significant digits, drops
// trailing zeros, writes ".5" for one half and switches to exponent form from
// 1e7 on. The console number form adds one blank behind, the write form drops
// the sign blank.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

std::string number_text(float v);
std::string number_text(int16_t v);
std::string number_text(int32_t v);

/// number_text followed by one blank: how a number item is written.
std::string console_number(float v);
std::string console_number(int16_t v);
std::string console_number(int32_t v);

/// number_text without its leading blank (a "-" stays): how the write form puts numbers.
std::string write_form(float v);
std::string write_form(int16_t v);
std::string write_form(int32_t v);

/// Reads a number from the start of a text: leading blanks, tabs and line feeds
/// skipped, optional sign, digits with one point, optional exponent (E or D).
/// Stops at the first character that does not fit; 0 when no digit was read.
double text_number(std::string_view text);

/// The largest integer not above v.
double floor_of(double v);

/// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4). Raises
/// Overflow (6) and returns 0 when the result does not fit 16 bits.
int index_round(double v);

/// Stores v into a single; a value a single cannot hold raises Overflow (6) and
/// leaves the target unchanged. Returns whether it stored.
bool store_single(float& target, double v);
/// Stores v, rounded halves to even, into a 16-bit integer; Overflow as above.
bool store_integer(int16_t& target, double v);

/// Code 0..255 of the first character; Illegal function call (5) on an empty text.
int char_code(std::string_view text);
/// The one-character text of code 0..255.
std::string chr(int code);

/// a..z become A..Z, every other byte stays.
std::string upper_case(std::string_view text);

}  // namespace korvel
