#include "platform/linux/host/real_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/host/real_safety_net.h"

namespace korvel {
namespace {

volatile sig_atomic_t termination = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

enum class Answer { keep, ending, fatal, ignore, resize };

Answer answer_to(int sig) {
  switch (sig) {
    case SIGWINCH:
    case SIGCONT:  // back from Ctrl-Z: curses has drawn its own idea of the screen
      return Answer::resize;
    case SIGPIPE:
    case SIGXFSZ:
      return Answer::ignore;
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
      return Answer::fatal;
    // SIGQUIT (Ctrl-\) ends the program as Ctrl-C does: dumping core would
    // leave the terminal raw and the radio's CAT on.
    case SIGINT:
    case SIGQUIT:
    case SIGTERM:
    case SIGHUP:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
    case SIGSTKFLT:
    case SIGXCPU:
      return Answer::ending;
    default:
      return sig >= SIGRTMIN && sig <= SIGRTMAX ? Answer::ending : Answer::keep;
  }
}

struct sigaction saved[NSIG];
bool replaced[NSIG] = {};
bool installed = false;

void wake() {
  const char b = 1;
  // A full pipe already wakes the poll; the byte may be dropped.
  [[maybe_unused]] ssize_t n = write(wake_pipe[1], &b, 1);
}

void on_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGWINCH || sig == SIGCONT) {
    resized = 1;
  } else {
    termination = 1;
  }
  wake();
  errno = saved_errno;
}

// Installed with SA_RESETHAND and SA_NODEFER: raising the signal again takes
// the default action (the exit status and core dump a shell expects).
void on_fatal_signal(int sig) {
  emergency_restore();
  raise(sig);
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
  resized = 0;
  if (installed) return;
  for (int sig = 1; sig < NSIG; ++sig) {
    const Answer a = answer_to(sig);
    if (a == Answer::keep) continue;
    if (sigaction(sig, nullptr, &saved[sig]) != 0) continue;
    // A termination signal ignored by whoever started us (nohup, a background
    // job of a script) stays ignored: the scan is meant to outlive the terminal.
    // One that already has a handler (a profiler's SIGPROF) is not ours either.
    const bool at_default = !(saved[sig].sa_flags & SA_SIGINFO) && saved[sig].sa_handler == SIG_DFL;
    if (a == Answer::ending && !at_default) continue;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    if (a == Answer::fatal) {
      sa.sa_flags = SA_RESETHAND | SA_NODEFER;
      sa.sa_handler = on_fatal_signal;
    } else {
      sa.sa_flags = SA_RESTART;
      sa.sa_handler = a == Answer::ignore ? SIG_IGN : on_signal;
    }
    replaced[sig] = sigaction(sig, &sa, nullptr) == 0;
  }
  installed = true;
}

void restore_signal_handlers() {
  if (!installed) return;
  termination = 0;  // a signal caught for a machine that is gone concerns nobody now
  for (int sig = 1; sig < NSIG; ++sig) {
    if (replaced[sig]) sigaction(sig, &saved[sig], nullptr);
    replaced[sig] = false;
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
  if (!resized) return false;
  resized = 0;
  return true;
}

}  // namespace korvel
