// Signals the real machine answers.
//
// SIGINT, SIGQUIT, SIGTERM and SIGHUP only set a flag (the program ends at its next
// statement boundary), unless the program was started with them ignored; SIGWINCH marks a resize;
// SIGPIPE is ignored so that a printer pipe reports EPIPE. Every caught signal also writes a byte
// into a self-pipe, so a wait blocked in poll() wakes at once, without a race.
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

/// True once SIGINT, SIGQUIT, SIGTERM or SIGHUP was caught since the install.
bool termination_caught();
/// True once after each SIGWINCH.
bool take_resize();

}  // namespace korvel
