#include "platform/linux/real_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace korvel {
namespace {

volatile sig_atomic_t termination = 0;
volatile sig_atomic_t resize = 0;
int wake_pipe[2] = {-1, -1};

// SIGQUIT (Ctrl-\) ends the program as Ctrl-C does: dumping core would leave
// the terminal raw and the radio's CAT on.
constexpr int kCaught[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE};
struct sigaction saved[sizeof kCaught / sizeof kCaught[0]];
bool installed = false;

void on_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGWINCH) {
    resize = 1;
  } else {
    termination = 1;
  }
  const char b = 1;
  // A full pipe already wakes the poll; the byte may be dropped.
  [[maybe_unused]] ssize_t n = write(wake_pipe[1], &b, 1);
  errno = saved_errno;
}

void make_pipe() {
  if (wake_pipe[0] >= 0) return;
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
}

}  // namespace

void install_signal_handlers() {
  make_pipe();
  drain_signal_wakes();
  termination = 0;
  resize = 0;
  if (installed) return;
  for (std::size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) {
    sigaction(kCaught[i], nullptr, &saved[i]);
    // A termination signal ignored by whoever started us (nohup, a background
    // job of a script) stays ignored: the scan is meant to outlive the terminal.
    const bool terminating = kCaught[i] != SIGPIPE && kCaught[i] != SIGWINCH;
    if (terminating && saved[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = kCaught[i] == SIGPIPE ? SIG_IGN : on_signal;
    sigaction(kCaught[i], &sa, nullptr);
  }
  installed = true;
}

void restore_signal_handlers() {
  if (!installed) return;
  for (std::size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) {
    sigaction(kCaught[i], &saved[i], nullptr);
  }
  installed = false;
}

int signal_wake_fd() {
  return wake_pipe[0];
}

void drain_signal_wakes() {
  if (wake_pipe[0] < 0) return;
  char buf[64];
  while (read(wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

bool termination_caught() {
  return termination != 0;
}

bool take_resize() {
  if (!resize) return false;
  resize = 0;
  return true;
}

}  // namespace korvel
