// When a channel is on air, as the scan's events tell it: a hit's step (its
// dwell) and, with the hold setting, everything up to the hold's end, each a
// little longer (the tail). Spans that touch or overlap are one transmission;
// between them nothing is on air and the stream sends nothing.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <optional>

namespace korvel {

inline constexpr double kAirTail = 0.5;  ///< seconds after the dwell or the hold's end
inline constexpr double kOpenEnd = std::numeric_limits<double>::infinity();

/// One transmission on air (monotonic seconds); `to` is kOpenEnd while its
/// hold goes on.
struct AirSpan {
  double from = 0;
  double to = 0;
  bool operator==(const AirSpan&) const = default;
};

class OnAir {
 public:
  /// At most `most` transmissions wait to be sent; beyond that the oldest go.
  explicit OnAir(std::size_t most = 64) : most_(most) {}

  /// A hit told at `now` (the end of its step's dwell, `dwell` seconds long);
  /// `holds`: it opens a hold, on air until hold_ended.
  void hit(double now, double dwell, bool holds);
  /// The hold under way ended at `now`.
  void hold_ended(double now);
  /// The run ended at `now`: a hold still open ends there.
  void run_ended(double now);

  /// The first transmission that is still on air at or after `t`, or nothing.
  std::optional<AirSpan> next(double t) const;
  /// Transmissions that ended by `t` are forgotten.
  void sent_to(double t);

  /// Transmissions dropped unsent because more than `most` waited.
  long dropped() const { return dropped_; }

 private:
  void add(AirSpan span);

  std::size_t most_;
  std::deque<AirSpan> spans_;  ///< in time order, none touching the next
  long dropped_ = 0;
};

}  // namespace korvel
