// The hold (the hold setting): a frequency whose squelch answered open is kept
// until the squelch has stayed closed for the resume delay, or for the longest
// hold (the hold_max setting) when one is set. The hold is one hit; it knows
// when it began, when the squelch was last open, and when it ends.
#pragma once

namespace korvel {

class Hold {
 public:
  /// A hold begun at time t (seconds on a clock that never jumps) by an open
  /// squelch, ending after `most_seconds` at the latest (0: no limit).
  Hold(double resume_seconds, double t, double most_seconds = 0)
      : resume_(resume_seconds), most_(most_seconds), start_(t), last_open_(t) {}

  /// One squelch reply of the hold at time t: false when the hold ends here
  /// (closed for the resume delay since it was last open, or held its longest).
  bool still_held(bool open, double t) {
    if (open) last_open_ = t;
    // A carrier stuck on for the night gives way to the rest of the plan.
    if (most_ > 0 && t - start_ >= most_) return false;
    return open || t - last_open_ < resume_;
  }
  /// Seconds from the hold's first open squelch to its last: its time on air.
  double on_air() const { return last_open_ - start_; }
  /// Seconds since the hold began.
  double held(double t) const { return t - start_; }

 private:
  double resume_;
  double most_;
  double start_;
  double last_open_;
};

}  // namespace korvel
