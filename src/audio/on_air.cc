/*
 * Turns hits into a time-ordered queue of spans, joining those that touch. A hold keeps the last
 * span open until hold_ended or run_ended closes it. A sender reads with next and discards with
 * sent_to.
 */
#include "audio/on_air.h"

#include <algorithm>

namespace korvel {

void OnAir::hit(double now, double dwell, bool holds) {
  add({now - dwell, holds ? kOpenEnd : now + kAirTail});
}

void OnAir::hold_ended(double now) {
  if (!spans_.empty() && spans_.back().to == kOpenEnd) {
    spans_.back().to = std::max(spans_.back().from, now + kAirTail);
  }
}

void OnAir::run_ended(double now) {
  if (!spans_.empty() && spans_.back().to == kOpenEnd) {
    spans_.back().to = std::max(spans_.back().from, now);
  }
}

// An open span ends at infinity, so a hit during a hold joins it.
void OnAir::add(AirSpan span) {
  if (!spans_.empty() && span.from <= spans_.back().to) {
    // The next step's hit within the last one's tail: the same transmission goes on.
    spans_.back().to = std::max(spans_.back().to, span.to);
    return;
  }
  spans_.push_back(span);
  if (spans_.size() > most_) {
    spans_.pop_front();
    ++dropped_;
  }
}

std::optional<AirSpan> OnAir::next(double t) const {
  for (const AirSpan& s : spans_) {
    // Strict, to match sent_to: a span ending exactly at t is over.
    if (s.to > t) return s;
  }
  return std::nullopt;
}

void OnAir::sent_to(double t) {
  while (!spans_.empty() && spans_.front().to <= t) spans_.pop_front();
}

}  // namespace korvel
