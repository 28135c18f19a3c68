// The terminal's drawing, on a pseudo-terminal under real terminal
// descriptions: the bytes the terminal receives, played on a model terminal,
// must show the shown page of the screen model after each draw, cell by cell
// (character, colours, brightness), however the model changed since the last
// draw (a few cells, a page flip, the too-small notice and back, a repaint).
// Each case runs in a child process, because curses takes over standard input
// and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/linux/real_terminal.h"
#include "platform/screen.h"
#include "testing/case_names.h"
#include "testing/vt_screen.h"

namespace korvel {
namespace {

using testing::VtCell;

// The PC's colours 0..7 as ANSI colour numbers.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/// How a terminal description shows the PC's 16 colours.
enum class Colours { none, eight, sixteen };

struct TermCase {
  const char* term;
  Colours colours;
};

/// What is wrong with a cell that should show `want`, or "".
std::string cell_difference(const VtCell& got, const Cell& want, Colours colours) {
  const char32_t cp = cp437_to_unicode(want.ch);
  if (got.ch != (cp == 0 ? U' ' : cp)) return "character";
  switch (colours) {
    case Colours::sixteen:
      if (got.fg != kAnsi[want.fg & 7] + (want.fg >= 8 ? 8 : 0) || got.bg != kAnsi[want.bg])
        return "colours " + std::to_string(got.fg) + " on " + std::to_string(got.bg) + " for " +
               std::to_string(want.fg) + " on " + std::to_string(want.bg);
      if (got.bold || got.reverse) return "attributes";
      break;
    case Colours::eight:
      if (got.fg != kAnsi[want.fg & 7] || got.bg != kAnsi[want.bg])
        return "colours " + std::to_string(got.fg) + " on " + std::to_string(got.bg) + " for " +
               std::to_string(want.fg) + " on " + std::to_string(want.bg);
      if (got.bold != (want.fg >= 8)) return "bold";
      break;
    case Colours::none:
      if (got.reverse != (want.bg != 0)) return "reverse";
      if (got.bold != (want.fg >= 8)) return "bold";
      break;
  }
  return "";
}

/// The model page as the child sends it: character, foreground, background a cell.
std::string page_bytes(const Screen& s) {
  std::string out;
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      const Cell& cell = s.cell(s.shown_page(), r, c);
      out += static_cast<char>(cell.ch);
      out += static_cast<char>(cell.fg);
      out += static_cast<char>(cell.bg);
    }
  }
  return out;
}

constexpr std::size_t kPageBytes = std::size_t{3} * Screen::kRows * Screen::kCols;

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
/// type `term`. The body calls `check` after a draw: the page it should show is
/// compared with what the bytes written so far show. Returns every difference
/// found ("" when all held).
using Check = std::function<void(const Screen&)>;
std::string in_terminal(const TermCase& tc,
                        const std::function<void(Terminal&, int, const Check&)>& body) {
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
    setenv("TERM", tc.term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    std::string expected;
    bool started = false;
    {
      Terminal t;
      started = t.start();
      if (started) {
        body(t, master, [&](const Screen& s) {
          expected += page_bytes(s);
          const char mark[] = "\x1b]korvel-check\a";
          if (write(STDOUT_FILENO, mark, sizeof mark - 1) < 0) _exit(2);
        });
      }
    }
    if (write(report[1], expected.data(), expected.size()) < 0) _exit(2);
    _exit(started ? 0 : 3);
  }
  close(slave);
  close(report[1]);
  fcntl(master, F_SETFL, O_NONBLOCK);
  // Read the terminal's output while the child draws, so that it never blocks.
  testing::VtScreen vt(Screen::kRows, Screen::kCols);
  std::string expected;
  std::string result;
  bool reported = false;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
    const int r = poll(fds, reported ? 1 : 2, reported ? 200 : 10000);
    if (r == 0 && reported) break;  // the child is done and its output all read
    if (r <= 0) {
      result = "the child hangs";
      break;
    }
    char buf[65536];
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) vt.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      if (reported) break;
    }
    if (!reported && (fds[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = read(report[0], buf, sizeof buf);
      if (n <= 0) {
        reported = true;
      } else {
        expected.append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  close(report[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return result + " (child failed)";
  if (expected.size() != vt.marks().size() * kPageBytes)
    return result + " " + std::to_string(vt.marks().size()) + " marks for " +
           std::to_string(expected.size() / kPageBytes) + " checks";
  for (std::size_t m = 0; m < vt.marks().size(); ++m) {
    for (int r = 0; r < Screen::kRows; ++r) {
      for (int c = 0; c < Screen::kCols; ++c) {
        const std::size_t at = m * kPageBytes + 3 * (static_cast<std::size_t>(r) * Screen::kCols +
                                                     static_cast<std::size_t>(c));
        const Cell want{static_cast<uint8_t>(expected[at]), static_cast<uint8_t>(expected[at + 1]),
                        static_cast<uint8_t>(expected[at + 2])};
        const VtCell& got = vt.marks()[m][static_cast<std::size_t>(r) * Screen::kCols +
                                          static_cast<std::size_t>(c)];
        const std::string d = cell_difference(got, want, tc.colours);
        if (!d.empty()) {
          return result + "check " + std::to_string(m + 1) + ", row " + std::to_string(r + 1) +
                 " col " + std::to_string(c + 1) + ": " + d;
        }
      }
    }
  }
  return result;
}

class TerminalDrawTest : public ::testing::TestWithParam<TermCase> {};

TEST_P(TerminalDrawTest, EveryCombinationOfColoursShowsAsInTheModel) {
  EXPECT_EQ(in_terminal(GetParam(),
                        [](Terminal& t, int, const Check& check) {
                          Screen s;
                          paint_every_combination(s, 0);
                          t.draw(s);
                          check(s);
                        }),
            "");
}

TEST_P(TerminalDrawTest, EachDrawShowsWhatChangedSinceTheLastOne) {
  EXPECT_EQ(in_terminal(GetParam(),
                        [](Terminal& t, int master, const Check& check) {
                          Screen s;
                          paint_every_combination(s, 0);
                          t.draw(s);
                          check(s);
                          // A scan step: the status row and the pass field.
                          s.locate(24, 1);
                          s.color(7, 1);
                          s.print(" 145.025   12:00:01                    ");
                          s.locate(25, 11);
                          s.color(4, 7);
                          s.print("Pass: 2 ");
                          t.draw(s);
                          check(s);
                          // The last cell of the screen, written into the last column.
                          s.locate(25, 80);
                          s.color(14, 2);
                          s.print("X");
                          t.draw(s);
                          check(s);
                          // A page flip shows page 1 whole, and back again page 0.
                          s.select_pages(1, 1);
                          s.color(15, 1);
                          s.locate(4, 2);
                          s.print("page one");
                          t.draw(s);
                          check(s);
                          s.select_pages(0, 0);
                          t.draw(s);
                          check(s);
                          // A page copied onto the one in view, then cleared in new colours.
                          s.copy_page(1, 0);
                          t.draw(s);
                          check(s);
                          s.color(2, 4);
                          s.clear();
                          t.draw(s);
                          check(s);
                          // Too small for the page, then large enough again.
                          set_size(master, 10, 40);
                          t.resized();
                          t.draw(s);
                          s.locate(5, 5);
                          s.print("while small");
                          set_size(master, Screen::kRows, Screen::kCols);
                          t.resized();
                          t.draw(s);
                          check(s);
                          // Someone else wrote on the terminal: all is drawn again.
                          const char other[] = "\x1b[1;1H\x1b[31mscribble\x1b[5;5Hmore";
                          if (write(STDOUT_FILENO, other, sizeof other - 1) < 0) return;
                          t.invalidate();
                          t.draw(s);
                          check(s);
                        }),
            "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalDrawTest,
    ::testing::Values(TermCase{"xterm-256color", Colours::sixteen},
                      TermCase{"xterm", Colours::eight}, TermCase{"linux", Colours::eight},
                      TermCase{"screen", Colours::eight}, TermCase{"vt100", Colours::none}),
    [](const auto& case_info) { return testing::case_name(case_info.param.term); });

}  // namespace
}  // namespace korvel
