/*
 * Holds in fixed storage what must be undone if the process ends without its ordinary clean-up,
 * and undoes it. The note functions fill the entries and the forget functions empty them;
 * restore() works through what is still noted, and is reached from atexit, from the terminate
 * handler and from emergency_restore(). It empties each entry once dealt with, so a later call,
 * such as the one for SIGABRT after std::terminate, finds nothing left to do.
 */
#include "platform/linux/host/real_safety_net.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace korvel {
namespace {

struct SavedLine {
  int fd = -1;
  bool has_settings = false;
  termios original{};
};

// Input beyond 64 bytes is cut off, so the copy stays within the array and needs no allocation.
struct Bytes {
  char data[64];
  std::size_t size = 0;
  void set(std::string_view b) {
    size = std::min(b.size(), sizeof data);
    std::memcpy(data, b.data(), size);
  }
};

std::array<SavedLine, 4> lines{};
Bytes farewell;
constexpr std::size_t kFarewellMax = 15;

volatile sig_atomic_t terminal_fd = -1;
termios terminal_original{};
Bytes terminal_leave;

volatile sig_atomic_t printer_group = 0;

std::terminate_handler previous_terminate = nullptr;
bool installed = false;

// ms must stay below 1000, as all of it goes into the nanoseconds field. An interrupted sleep goes
// on with the time left, which nanosleep writes back into ts.
void pause_ms(long ms) {
  timespec ts{0, ms * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Writes all bytes, waiting out a full queue for at most a second.
void write_bounded(int fd, const char* data, std::size_t size) {
  // Only a full queue counts as a try: 100 pauses of 10 ms make the second. A partial write
  // carries on with the rest; an error other than EINTR or EAGAIN gives the rest up.
  for (int tries = 0; size > 0 && tries < 100;) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pause_ms(10);
      ++tries;
    } else {
      return;
    }
  }
}

// Lets the line send what it holds (at most a second) before its settings change.
void let_drain(int fd) {
  for (int i = 0; i < 100; ++i) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    pause_ms(10);
  }
}

void restore() {
  const int saved_errno = errno;
  for (SavedLine& l : lines) {
    if (l.fd < 0) continue;
    // The farewell is sent and drained while the line still has its working settings; a change of
    // speed before that could garble the bytes still queued.
    if (farewell.size > 0) {
      write_bounded(l.fd, farewell.data, farewell.size);
      let_drain(l.fd);
    }
    if (l.has_settings) tcsetattr(l.fd, TCSANOW, &l.original);
    l.fd = -1;
  }
  farewell.size = 0;
  if (terminal_fd >= 0) {
    write_bounded(STDOUT_FILENO, terminal_leave.data, terminal_leave.size);
    tcsetattr(terminal_fd, TCSANOW, &terminal_original);
    terminal_fd = -1;
  }
  if (printer_group > 0) {
    // The negative number signals the whole process group, so children of the command that are in
    // it get SIGTERM too.
    kill(-printer_group, SIGTERM);
    printer_group = 0;
  }
  errno = saved_errno;
}

void on_terminate() {
  restore();
  // A terminate handler is not meant to return; abort() covers one that does, and the case of
  // none.
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

void install_safety_net() {
  // A second pass would get on_terminate back as the previous handler, and on_terminate would then
  // call itself.
  if (installed) return;
  installed = true;
  std::atexit(restore);
  previous_terminate = std::set_terminate(on_terminate);
}

void note_curses_terminal(int fd, const termios& original, std::string_view leave) {
  terminal_original = original;
  terminal_leave.set(leave);
  // Set last, because restore() takes a descriptor of 0 or more as the sign that the settings and
  // the bytes are filled in.
  terminal_fd = fd;
}

void forget_curses_terminal() {
  terminal_fd = -1;
}

namespace {
void note_line(int fd, const termios* original) {
  for (SavedLine& l : lines) {
    if (l.fd < 0) {
      l.has_settings = original != nullptr;
      if (original != nullptr) l.original = *original;
      l.fd = fd;
      return;
    }
  }
}
}  // namespace

void note_serial_line(int fd, const termios& original) {
  note_line(fd, &original);
}

void note_stream_line(int fd) {
  note_line(fd, nullptr);
}

void forget_serial_line(int fd) {
  for (SavedLine& l : lines) {
    if (l.fd == fd) l.fd = -1;
  }
  // All lines share one farewell, so it is dropped only when no line is left to send it on.
  bool any = false;
  for (const SavedLine& l : lines) any |= l.fd >= 0;
  if (!any) farewell.size = 0;
}

void note_serial_farewell(std::string_view bytes) {
  farewell.set(bytes.substr(0, kFarewellMax));
}

void note_printer_command(pid_t pid) {
  printer_group = pid;
}

void forget_printer_command() {
  printer_group = 0;
}

void emergency_restore() {
  restore();
}

}  // namespace korvel
