#include "report/on_air.h"

#include <limits>

namespace korvel {

void OnAir::add(int64_t hold_ms) {
  ++holds;
  // A journal may name holds of any length: the sum saturates, never wraps.
  ms = hold_ms > std::numeric_limits<int64_t>::max() - ms ? std::numeric_limits<int64_t>::max()
                                                          : ms + hold_ms;
}

void OnAir::add(const OnAir& other) {
  const long holds_before = holds;
  add(other.ms);
  holds = holds_before + other.holds;
}

std::string on_air_text(int64_t ms) {
  // Whole numbers only: no float rounding at any length.
  const int64_t tenths = ms / 100 + (ms % 100 >= 50 ? 1 : 0);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace korvel
