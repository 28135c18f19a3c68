// The terminal's drawing, on a pseudo-terminal under real terminal
// descriptions: what curses holds after each draw must be the shown page of the
// screen model, cell by cell (character, colours, brightness), however the
// model changed since the last draw (a few cells, a page flip, the too-small
// notice and back, a repaint). Each case runs in a child process, because
// curses takes over standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#define NCURSES_NOMACROS
#include <curses.h>
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/linux/real_terminal.h"
#include "platform/screen.h"
#include "testing/case_names.h"

namespace korvel {
namespace {

constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

/// The first cell where curses' screen differs from the model's shown page, or "".
std::string first_difference(const Screen& s) {
  const bool colours = has_colors();
  const bool bright_colours = colours && COLORS >= 16;
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      const Cell& want = s.cell(s.shown_page(), r, c);
      cchar_t cc{};
      if (mvwin_wch(stdscr, r - 1, c - 1, &cc) == ERR) return "no cell";
      wchar_t text[CCHARW_MAX + 1] = {};
      attr_t attrs = 0;
      short pair = 0;
      getcchar(&cc, text, &attrs, &pair, nullptr);
      const std::string at = "row " + std::to_string(r) + " col " + std::to_string(c) + ": ";
      const char32_t cp = cp437_to_unicode(want.ch);
      if (static_cast<char32_t>(text[0]) != (cp == 0 ? U' ' : cp)) return at + "character";
      if (colours) {
        short f = -1, b = -1;
        pair_content(pair, &f, &b);
        const short want_f = static_cast<short>(kCursesColour[want.fg & 7] +
                                                (bright_colours && want.fg >= 8 ? 8 : 0));
        if (f != want_f || b != kCursesColour[want.bg]) {
          return at + "colours " + std::to_string(f) + " on " + std::to_string(b) + " for " +
                 std::to_string(want.fg) + " on " + std::to_string(want.bg);
        }
        if (!bright_colours && ((attrs & A_BOLD) != 0) != (want.fg >= 8)) return at + "bold";
      } else {
        if (((attrs & A_REVERSE) != 0) != (want.bg != 0)) return at + "reverse";
        if (((attrs & A_BOLD) != 0) != (want.fg >= 8)) return at + "bold";
      }
    }
  }
  return "";
}

/// Every colour combination and a run of PC characters over the page.
void paint_every_combination(Screen& s, int page) {
  s.select_pages(page, -1);
  int n = 0;
  for (int r = 1; r <= Screen::kRows; ++r) {
    s.locate(r, 1);
    for (int c = 1; c < Screen::kCols; ++c, ++n) {
      s.color(n % 16, (n / 16) % 8);
      s.print(std::string(1, static_cast<char>(32 + (n * 7) % 224)));
    }
  }
}

void set_size(int fd, int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(fd, TIOCSWINSZ, &ws);
}

/// Runs `body` in a child whose terminal is a fresh 80 x 25 pseudo-terminal of
/// type `term`; returns what the child reported ("" when all held).
std::string in_terminal(const char* term, const std::function<std::string(Terminal&, int)>& body) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  set_size(master, Screen::kRows, Screen::kCols);
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    std::string result;
    {
      Terminal t;
      result = t.start() ? body(t, master) : "curses did not start";
    }
    if (write(report[1], result.data(), result.size()) < 0) _exit(2);
    _exit(0);
  }
  close(slave);
  close(report[1]);
  fcntl(master, F_SETFL, O_NONBLOCK);
  // Read the terminal's output while the child draws, so that it never blocks.
  std::string result;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
    if (poll(fds, 2, 10000) <= 0) {
      result = "the child hangs";
      break;
    }
    char buf[4096];
    if (fds[0].revents & POLLIN) (void)!read(master, buf, sizeof buf);
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(report[0], buf, sizeof buf);
      if (n <= 0) break;
      result.append(buf, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  close(report[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child failed)";
  return result;
}

class TerminalDrawTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalDrawTest, EveryCombinationOfColoursShowsAsInTheModel) {
  EXPECT_EQ(in_terminal(GetParam(),
                        [](Terminal& t, int) {
                          Screen s;
                          paint_every_combination(s, 0);
                          t.draw(s);
                          return first_difference(s);
                        }),
            "");
}

TEST_P(TerminalDrawTest, EachDrawShowsWhatChangedSinceTheLastOne) {
  EXPECT_EQ(in_terminal(GetParam(),
                        [](Terminal& t, int master) {
                          Screen s;
                          paint_every_combination(s, 0);
                          t.draw(s);
                          // A scan step: the status row and the pass field.
                          s.locate(24, 1);
                          s.color(7, 1);
                          s.print(" 145.025   12:00:01                    ");
                          s.locate(25, 11);
                          s.color(4, 7);
                          s.print("Pass: 2 ");
                          t.draw(s);
                          if (auto d = first_difference(s); !d.empty()) return "step, " + d;
                          // A page flip shows page 1 whole, and back again page 0.
                          s.select_pages(1, 1);
                          s.color(15, 1);
                          s.locate(4, 2);
                          s.print("page one");
                          t.draw(s);
                          if (auto d = first_difference(s); !d.empty()) return "flip, " + d;
                          s.select_pages(0, 0);
                          t.draw(s);
                          if (auto d = first_difference(s); !d.empty()) return "back, " + d;
                          // Too small for the page, then large enough again.
                          set_size(master, 10, 40);
                          t.resized();
                          t.draw(s);
                          s.locate(5, 5);
                          s.print("while small");
                          set_size(master, Screen::kRows, Screen::kCols);
                          t.resized();
                          t.draw(s);
                          if (auto d = first_difference(s); !d.empty()) return "resized, " + d;
                          // Someone else wrote on the terminal: all is drawn again.
                          t.invalidate();
                          t.draw(s);
                          return first_difference(s);
                        }),
            "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalDrawTest,
                         ::testing::Values("xterm-256color", "xterm", "linux", "screen", "vt100"),
                         [](const auto& case_info) { return testing::case_name(case_info.param); });

}  // namespace
}  // namespace korvel
