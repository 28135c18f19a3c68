// Time on air: the durations of holds (a hit record of a run with the hold
// setting carries its hold's milliseconds), added up and shown in seconds.
// Plain hits have no duration and add nothing, so a journal without holds
// shows no time on air anywhere.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

/// Holds taken and their time on air.
struct OnAir {
  long holds = 0;
  int64_t ms = 0;  ///< stops at the largest int64_t rather than wrapping

  void add(int64_t hold_ms);
  void add(const OnAir& other);
  bool any() const { return holds > 0; }
};

/// "12.5 s": seconds to the tenth, rounded half up.
std::string on_air_text(int64_t ms);

}  // namespace korvel
