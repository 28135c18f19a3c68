// A pitch a test plays into an encoder: a steady sine at a fixed level.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace korvel::testing {

/// `seconds` of `hz` sampled at `rate`, at a quarter of full scale.
inline std::vector<std::int16_t> sine_tone(double hz, double seconds, int rate) {
  std::vector<std::int16_t> v(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<std::int16_t>(
        8000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return v;
}

}  // namespace korvel::testing
