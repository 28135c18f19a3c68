// Signals the real machine answers.
//
// Every signal whose default would end the process is answered, so that no way
// out leaves the terminal raw, the serial line changed or the radio in CAT:
// - the asynchronous ones (SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2,
//   SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU and the
//   real-time signals) only set a flag: the program ends at its next statement
//   boundary, as ESC would; one that was ignored when the program started
//   (nohup) stays ignored, and one that already has a handler (a profiler's
//   SIGPROF) keeps it;
// - those that stop the program where it stands (SIGSEGV, SIGBUS, SIGFPE,
//   SIGILL, SIGTRAP, SIGSYS, SIGABRT) run the safety net, then take their
//   default action;
// - SIGPIPE and SIGXFSZ are ignored, so a printer pipe reports EPIPE and an
//   oversized file EFBIG;
// - SIGWINCH marks a resize, and so does SIGCONT (back from Ctrl-Z): the
//   screen is drawn again whole.
// Every caught signal also writes a byte into a self-pipe, so a wait blocked in
// poll() wakes at once, without a race.
#pragma once

namespace korvel {

/// Installs the handlers (keeping the ones they replace) and clears the flags.
void install_signal_handlers();
/// Puts the replaced handlers back.
void restore_signal_handlers();

/// The read end of the self-pipe: readable once a signal was caught.
int signal_wake_fd();
/// Empties the self-pipe.
void drain_signal_wakes();

/// True once an ending signal was caught since the install.
bool termination_caught();
/// True once after each SIGWINCH or SIGCONT.
bool take_resize();

}  // namespace korvel
