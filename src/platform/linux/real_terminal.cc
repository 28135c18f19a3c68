#include "platform/linux/real_terminal.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/real_safety_net.h"
#include "platform/linux/real_keys.h"
#include "platform/screen.h"

namespace korvel {
namespace {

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
    if (is_string_capability(s)) out += without_padding(s);
  }
  return out;
}

std::string string_capability(const char* name) {
  const char* s = tigetstr(name);
  return is_string_capability(s) ? std::string(s) : std::string();
}

std::string format_capability(const std::string& cap, int p1, int p2) {
  const char* s = tiparm(cap.c_str(), p1, p2);
  return s != nullptr ? std::string(s) : std::string();
}

/// The strings of the terminal that curses has just set up.
TerminalStrings terminal_strings() {
  TerminalStrings t;
  t.cup = string_capability("cup");
  t.sgr0 = string_capability("sgr0");
  t.bold = string_capability("bold");
  t.rev = string_capability("rev");
  t.setaf = string_capability("setaf");
  t.setab = string_capability("setab");
  t.setf = string_capability("setf");
  t.setb = string_capability("setb");
  t.civis = string_capability("civis");
  t.cnorm = string_capability("cnorm");
  t.clear = string_capability("clear");
  t.am = tigetflag("am") > 0;
  t.xenl = tigetflag("xenl") > 0;
  t.colours = std::max(tigetnum("colors"), 0);
  return t;
}

/// Writes all of `bytes` to the terminal.
void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal has gone: nothing more to show
    }
  }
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
  if (has_colors()) start_color();  // so that endwin gives the terminal its own colours back
  curs_set(0);
  // What curses has to send at the start (the alternate screen, the keypad mode)
  // goes now; from here on the painter draws, and curses only reads keys.
  wnoutrefresh(stdscr);
  doupdate();
  painter_.setup(terminal_strings(), utf8_, format_capability);
  repaint_ = true;
  return true;
}

void Terminal::stop() {
  if (!active_) return;
  // Curses does not know what the painter left: plain attributes, and the
  // cursor where curses will look for it, at the bottom left.
  write_all(without_padding(string_capability("sgr0")));
  mvcur(-1, -1, LINES - 1, 0);
  curs_set(1);
  endwin();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  active_ = false;
  forget_curses_terminal();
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
    // resizeterm touches the window: reading a key would make curses draw it.
    wnoutrefresh(stdscr);
  }
  repaint_ = true;
}

void Terminal::draw(const Screen& s) {
  if (!active_) return;
  const int page = s.shown_page();
  if (!repaint_ && s.generation() == drawn_generation_ && page == drawn_page_ &&
      s.active_page() == drawn_active_ && s.row() == drawn_row_ && s.col() == drawn_col_) {
    return;
  }
  if (repaint_) {
    shadow_valid_ = false;
    painter_.forget();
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
    write_all(painter_.notice(wrap_words(kTooSmall, cols)));
    too_small_ = true;
    shadow_valid_ = false;
    return;
  }
  if (too_small_) {
    too_small_ = false;
    shadow_valid_ = false;
  }
  // The cursor shows where writing goes, when that is on the page in view.
  // Rows unchanged since the shadow was brought to this page are not looked at.
  const uint64_t since = shadow_of_ == &s && shadow_page_ == page ? shadow_generation_ : 0;
  write_all(painter_.paint(s, page, s.active_page() == page, rows, cols, &shadow_, !shadow_valid_,
                           since));
  shadow_valid_ = true;
  shadow_of_ = &s;
  shadow_page_ = page;
  shadow_generation_ = s.generation();
}

}  // namespace korvel
