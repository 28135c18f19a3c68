// The hold (the hold setting): a frequency whose squelch answered open is kept
// until the squelch has stayed closed for the resume delay. The hold is one
// hit; it knows when it began, when the squelch was last open, and when it ends.
#pragma once

namespace korvel {

class Hold {
 public:
  /// A hold begun at time t (seconds on a clock that never jumps) by an open squelch.
  Hold(double resume_seconds, double t) : resume_(resume_seconds), start_(t), last_open_(t) {}

  /// One squelch reply of the hold at time t: false when the hold ends here
  /// (closed for the resume delay since it was last open).
  bool still_held(bool open, double t) {
    if (open) {
      last_open_ = t;
      return true;
    }
    return t - last_open_ < resume_;
  }
  /// Seconds from the hold's first open squelch to its last: its time on air.
  double on_air() const { return last_open_ - start_; }
  /// Seconds since the hold began.
  double held(double t) const { return t - start_; }

 private:
  double resume_;
  double start_;
  double last_open_;
};

}  // namespace korvel
