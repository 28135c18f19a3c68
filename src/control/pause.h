// The millisecond pause: a wait on the clock of day during which trapped keys
// are served, as in every waiting loop.
#pragma once

namespace korvel {

/// Waits `ms` milliseconds on the time-of-day clock; each repetition of its wait
/// is a statement boundary. Ends early when the clock wraps at midnight.
void pause(float ms);

}  // namespace korvel
