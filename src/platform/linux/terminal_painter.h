// The bytes that bring a terminal from what it shows to the screen model's
// shown page, from the terminal description's own strings.
//
// Principles: a draw is one write; only the cells that changed are sent, each
// run of them after one cursor move, with an attribute change only where the
// colours change; every attribute change starts from sgr0, so nothing depends
// on what an earlier attribute left; after a cell in the last column the
// cursor's place is not trusted (terminals differ at the right margin), and the
// terminal's very last cell is left alone where writing it would scroll.
// Painting knows nothing of curses: it takes the strings and flags of the
// description (TerminalStrings) and its size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace korvel {

/// What a terminal description says, as the painter needs it; empty when absent.
struct TerminalStrings {
  std::string cup;    ///< cursor_address, a parameterised string
  std::string sgr0;   ///< exit_attribute_mode
  std::string bold;   ///< enter_bold_mode
  std::string rev;    ///< enter_reverse_mode
  std::string setaf;  ///< set_a_foreground (ANSI colour numbers)
  std::string setab;  ///< set_a_background
  std::string setf;   ///< set_foreground (the older, BGR-ordered colour numbers)
  std::string setb;   ///< set_background
  std::string civis;  ///< cursor_invisible
  std::string cnorm;  ///< cursor_normal
  std::string clear;  ///< clear_screen
  bool am = false;    ///< auto_right_margin
  bool xenl = false;  ///< eat_newline_glitch
  int colours = 0;    ///< max_colors, or 0
};

/// A terminal description's string without its delays ("$<5>"): the painter
/// writes at once, and a terminal that needs the delay is not one we draw on.
std::string without_padding(std::string_view cap);

/// A parameterised string with its parameters, as tparm(3) would give it:
/// the formatter the painter uses (curses' tiparm in the program).
using ParamFormat = std::string (*)(const std::string& cap, int p1, int p2);

class TerminalPainter {
 public:
  /// Takes the description; colours are used when it has 8 or more; bright
  /// foregrounds are the terminal's bright colours with 16, bold with 8.
  void setup(const TerminalStrings& strings, bool utf8, ParamFormat format);

  /// The bytes that draw `page` of `s` with the cursor at the screen's cursor
  /// (shown when `cursor` is true), on a terminal of rows x cols that shows
  /// `shown` (nullptr: unknown, everything is drawn after a clear). Updates
  /// `shown` to the page. Rows the screen last changed at generation `since`
  /// or before are taken to be as shown. Empty when nothing changed.
  std::string paint(const Screen& s, int page, bool cursor, int rows, int cols,
                    std::array<Cell, std::size_t{Screen::kRows} * Screen::kCols>* shown, bool whole,
                    uint64_t since = 0);
  /// The bytes that clear the terminal and show `lines` from the top left.
  std::string notice(const std::vector<std::string>& lines);
  /// Forget what the terminal shows (someone else drew on it).
  void forget() {
    attr_ = -1;
    cursor_shown_ = -1;
  }

 private:
  void move_to(std::string& out, int r, int c);
  void set_attr(std::string& out, int attr);
  void put_char(std::string& out, uint8_t pc_byte);
  int attr_of(const Cell& cell) const;
  TerminalStrings t_;
  ParamFormat format_ = nullptr;
  bool utf8_ = true;
  bool colours_ = false;
  bool colours16_ = false;
  bool ansi_cup_ = false;  ///< cup is the ANSI "\E[%i%p1%d;%p2%dH": formatted without tparm
  std::array<std::string, std::size_t{16} * 8>
      attr_bytes_;  ///< per (fg, bg): sgr0 and what follows
  int attr_ = -1;   ///< the attribute the terminal has, or -1 when unknown
  int cur_r_ = -1;  ///< where the cursor is, or -1 when unknown
  int cur_c_ = -1;
  int cursor_shown_ = -1;  ///< 1 shown, 0 hidden, -1 unknown
};

}  // namespace korvel
