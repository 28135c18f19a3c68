// The priority look (the priority and priority_every settings): between two
// steps, and between two squelch queries of a hold, once priority_every
// seconds have passed since the last look was due, every priority channel is
// tuned and asked in turn, with the frames of a step (tune, 5 ms, squelch
// query), so each channel is heard within one period, as scanners do it.
// The look stops at the first channel that answers open; the engine logs it.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

class PriorityLook {
 public:
  PriorityLook() = default;
  /// The run's channels (kHz, in the order looked at) and period (seconds);
  /// the first look is due a period after `start`.
  PriorityLook(std::vector<float> khz, double every_seconds, double start)
      : khz_(std::move(khz)), every_(every_seconds), due_(start + every_seconds) {}
  /// False without channels: no look, not a byte on the wire.
  bool on() const { return !khz_.empty(); }
  /// True when a look is due at time t (seconds on a clock that never jumps).
  bool due(double t) const { return on() && t >= due_; }
  /// A channel was held until time t: the next look is a period after it.
  void held_until(double t) { due_ = t + every_; }
  /// True when the frequency tunes as one of the channels.
  bool is_channel(float khz) const;
  /// The look begun at time t: each channel but those `skip` names, tuned
  /// and asked; `between` after each reply (a key window: the keys are never
  /// held longer than for one query). The first channel whose squelch
  /// answered open, or none (also when the line went away).
  std::optional<float> look(double t, const std::function<void()>& between,
                            const std::function<bool(float)>& skip);

 private:
  std::vector<float> khz_;
  double every_ = 2;
  double due_ = 0;  ///< when the next look is due
};

}  // namespace korvel
