/*
 * Keeps a process-wide record of curses' state and up to four serial lines' original settings,
 * which emergency_restore uses up at exit or on std::terminate.
 */
#include "platform/linux/real_safety_net.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <array>
#include <cstdlib>
#include <exception>

namespace korvel {
namespace {

struct SavedLine {
  int fd = -1;
  termios original{};
};

bool curses_active = false;
std::array<SavedLine, 4> lines{};
std::terminate_handler previous_terminate = nullptr;
bool installed = false;

void on_terminate() {
  // Must come first: the previous handler normally never returns, and abort runs no atexit hooks.
  emergency_restore();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

void install_safety_net() {
  // A second pass would save on_terminate as its own predecessor, and it would then call itself
  // endlessly.
  if (installed) return;
  installed = true;
  std::atexit(emergency_restore);
  previous_terminate = std::set_terminate(on_terminate);
}

void note_curses_active(bool active) {
  curses_active = active;
}

void note_serial_line(int fd, const termios& original) {
  for (SavedLine& l : lines) {
    // A negative fd marks a free slot.
    if (l.fd < 0) {
      l.fd = fd;
      l.original = original;
      return;
    }
  }
}

void forget_serial_line(int fd) {
  for (SavedLine& l : lines) {
    if (l.fd == fd) l.fd = -1;
  }
}

void emergency_restore() {
  if (curses_active) {
    endwin();
    curses_active = false;
  }
  for (SavedLine& l : lines) {
    if (l.fd >= 0) {
      tcsetattr(l.fd, TCSANOW, &l.original);
      l.fd = -1;
    }
  }
}

}  // namespace korvel
