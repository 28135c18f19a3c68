// A notice that stands on row 24 for two seconds while the scan goes on (an
// output's server gone, a clip lost): shown again after every step's live
// line, which would cover it, since a pause to show it would hold the keys.
#pragma once

#include <limits>
#include <string>

namespace korvel {

class StandingNotice {
 public:
  /// `text` stands from `now` (seconds of one clock) for two seconds.
  void start(std::string text, double now);
  /// Shows it at row 24 again while it stands at `now`.
  void show_while_standing(double now) const;
  void clear() { until_ = -std::numeric_limits<double>::infinity(); }

 private:
  std::string text_;  ///< padded to the width a row-24 notice has
  double until_ = -std::numeric_limits<double>::infinity();
};

}  // namespace korvel
