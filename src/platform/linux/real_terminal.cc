#include "platform/linux/real_terminal.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/real_keys.h"
#include "platform/linux/real_safety_net.h"
#include "platform/screen.h"

namespace korvel {
namespace {

// The PC's colour numbers 0..7 by name: black, blue, green, cyan, red, magenta, brown, white.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

/// How long the rest of an unknown escape sequence may take to arrive.
constexpr int kSequenceRestMs = 50;

/// Whether tigetstr found a string: it answers (char*)-1 for a capability that is not one.
bool is_string_capability(const char* s) {
  return s != nullptr && reinterpret_cast<std::intptr_t>(s) != -1;
}

/// Whether the terminal that curses just set up can put the cursor anywhere.
bool addresses_the_cursor() {
  char cup[] = "cup", hc[] = "hc", gn[] = "gn";
  const char* moves = tigetstr(cup);
  const bool has_moves = is_string_capability(moves);
  return has_moves && tigetflag(hc) <= 0 && tigetflag(gn) <= 0;
}

/// The words of text in lines of at most width characters (a longer word is cut).
std::vector<std::string> wrap_words(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(width)) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

const char kTooSmall[] = "Korvel needs a terminal of at least 80 x 25 characters";

// The bytes that take the terminal out of curses' modes, for the safety net
// (which cannot call curses): attributes off, cursor shown, keypad and
// alternate screen left; terminfo's delays ("$<5>") dropped.
std::string leave_sequence() {
  std::string out;
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* s = tigetstr(cap);
    if (!is_string_capability(s)) continue;
    for (const char* p = s; *p != '\0'; ++p) {
      if (p[0] == '$' && p[1] == '<') {
        const char* end = std::strchr(p, '>');
        if (end != nullptr) {
          p = end;
          continue;
        }
      }
      out += *p;
    }
  }
  return out;
}

}  // namespace

bool Terminal::start() {
  if (active_) return true;
  std::setlocale(LC_ALL, "");
  // Only the character type is the user's: numbers keep their "." everywhere.
  std::setlocale(LC_NUMERIC, "C");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  termios found{};
  const bool have_settings = tcgetattr(STDIN_FILENO, &found) == 0;
  SCREEN* s = newterm(nullptr, stdout, stdin);
  if (s == nullptr) return false;
  if (!addresses_the_cursor()) {
    // A dumb terminal or a printing one: curses would draw a dead screen.
    delscreen(s);
    return false;
  }
  screen_ = s;
  active_ = true;
  utf8_ = utf8;
  input_gone_ = false;
  if (have_settings) note_curses_terminal(STDIN_FILENO, found, leave_sequence());
  cbreak();
  noecho();
  nonl();
  // Ctrl-S (XOFF) would stop our output, and the scan with it, until Ctrl-Q:
  // flow control is off while we have the terminal (endwin gives it back).
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();  // also after a Ctrl-Z and fg
  }
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  typeahead(-1);  // keys are read at the next boundary: no look at the input in every update
  set_escdelay(25);
  leaveok(stdscr, FALSE);
  setup_colours();
  curs_set(0);
  repaint_ = true;
  return true;
}

void Terminal::stop() {
  if (!active_) return;
  curs_set(1);
  endwin();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  active_ = false;
  forget_curses_terminal();
}

void Terminal::setup_colours() {
  colours_ = false;
  if (!has_colors() || start_color() != OK || COLORS < 8) return;
  colours16_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  const int combos = (colours16_ ? 16 : 8) * 8;
  if (COLOR_PAIRS < combos) return;
  // Pair 0 is the status row's white on blue, the colours of the cells that
  // change at every step: their update then needs no colour change, and curses
  // has no colours to reset after it. This also fits a terminal that has
  // exactly one pair per combination (the Linux console).
  default_pair_ = 1 * (colours16_ ? 16 : 8) + 7;
  assume_default_colors(COLOR_WHITE, COLOR_BLUE);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < (colours16_ ? 16 : 8); ++fg) {
      const int pair = pair_of(fg, bg);
      if (pair == 0) continue;
      const short f = static_cast<short>(kCursesColour[fg & 7] + (colours16_ && fg >= 8 ? 8 : 0));
      init_pair(static_cast<short>(pair), f, kCursesColour[bg]);
    }
  }
  colours_ = true;
}

int Terminal::pair_of(int fg, int bg) const {
  const int index = bg * (colours16_ ? 16 : 8) + (colours16_ ? fg : fg & 7);
  if (index == default_pair_) return 0;
  return index < default_pair_ ? index + 1 : index;
}

int Terminal::poll_fd() const {
  return active_ && !input_gone_ ? STDIN_FILENO : -1;
}

bool Terminal::read_keys(std::deque<KeyPress>& out, short revents) {
  if (!active_) return false;
  const std::size_t before = out.size();
  bool any = false;
  bool all = false;
  for (int i = 0; i < 4096; ++i) {
    wint_t wc = 0;
    int r = wget_wch(stdscr, &wc);
    if (r == ERR && decoder_.in_sequence()) {
      // The rest of a sequence that curses did not know may still be on its way.
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (poll(&p, 1, kSequenceRestMs) == 1 && (p.revents & POLLIN)) r = wget_wch(stdscr, &wc);
    }
    if (r == ERR) {
      all = true;
      break;
    }
    any = true;
    if (r == KEY_CODE_YES) {
      if (const auto k = decode_key(true, static_cast<uint32_t>(wc))) decoder_.key(*k, out);
    } else {
      decoder_.character(static_cast<char32_t>(wc), out);
    }
  }
  // curses has waited its escape delay: an ESC with nothing after it is the ESC key.
  decoder_.end_of_input(out);
  if (all) seen_quiet(now_ms());
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    input_gone_ = true;
  } else if (!any && (revents & POLLIN)) {
    // Readable yet nothing to read: the input has ended (EOF); stop polling it.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP))) input_gone_ = true;
  }
  return out.size() > before;
}

void Terminal::resized() {
  if (!active_) return;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  repaint_ = true;
}

void Terminal::put_cell(int r, int c, const Cell& cell) {
  const char32_t cp = cp437_to_unicode(cell.ch);
  wchar_t w[2] = {
      cp == 0 ? L' '
              : (utf8_ ? static_cast<wchar_t>(cp) : static_cast<wchar_t>(cp437_without_utf8(cp))),
      L'\0'};
  attr_t attr = A_NORMAL;
  short pair = 0;
  if (colours_) {
    pair = static_cast<short>(pair_of(cell.fg, cell.bg));
    if (!colours16_ && cell.fg >= 8) attr |= A_BOLD;
  } else {
    if (cell.bg != 0) attr |= A_REVERSE;
    if (cell.fg >= 8) attr |= A_BOLD;
  }
  cchar_t cc{};
  setcchar(&cc, w, attr, pair, nullptr);
  mvwadd_wch(stdscr, r, c, &cc);  // ERR in the very last cell is harmless
}

void Terminal::draw(const Screen& s) {
  if (!active_) return;
  const int page = s.shown_page();
  if (!repaint_ && s.generation() == drawn_generation_ && page == drawn_page_ &&
      s.active_page() == drawn_active_ && s.row() == drawn_row_ && s.col() == drawn_col_) {
    return;
  }
  if (repaint_) {
    clearok(curscr, TRUE);
    shadow_valid_ = false;
  }
  repaint_ = false;
  drawn_generation_ = s.generation();
  drawn_page_ = page;
  drawn_active_ = s.active_page();
  drawn_row_ = s.row();
  drawn_col_ = s.col();

  int rows = 0;
  int cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < Screen::kRows || cols < Screen::kCols) {
    werase(stdscr);
    int row = 0;
    for (const std::string& line : wrap_words(kTooSmall, cols))
      mvwaddnstr(stdscr, row++, 0, line.c_str(), cols);
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
    too_small_ = true;
    return;
  }
  if (too_small_) {
    werase(stdscr);
    too_small_ = false;
    shadow_valid_ = false;
  }
  // Only the cells that differ from what the terminal shows go to curses: a
  // step changes a few cells of row 24, and handing curses all 2000 would cost
  // more than the rest of the step.
  for (int r = 0; r < Screen::kRows; ++r) {
    const Cell* row = &s.cell(page, r + 1, 1);  // a row of the model: 80 cells side by side
    Cell* shown = &shadow_[static_cast<std::size_t>(r) * Screen::kCols];
    if (shadow_valid_ && std::equal(row, row + Screen::kCols, shown)) continue;
    for (int c = 0; c < Screen::kCols; ++c) {
      if (shadow_valid_ && row[c] == shown[c]) continue;
      shown[c] = row[c];
      put_cell(r, c, row[c]);
    }
  }
  shadow_valid_ = true;
  // The cursor shows where writing goes, when that is on the page in view.
  if (s.active_page() == page) {
    wmove(stdscr, s.row() - 1, s.col() - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace korvel
