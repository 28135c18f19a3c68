// What a test hears in a stretch of samples: the power of one pitch (a
// Goertzel filter), the loudest of a set of pitches, the mean level.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <span>

namespace korvel::testing {

/// The power of `hz` in `x` sampled at `rate`, normalised to the length.
inline double tone_power(std::span<const std::int16_t> x, double hz, int rate) {
  const double c = 2 * std::cos(2 * std::numbers::pi * hz / rate);
  double s1 = 0, s2 = 0;
  for (const std::int16_t v : x) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(x.size());
  return x.empty() ? 0 : (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

/// The mean absolute sample.
inline double mean_level(std::span<const std::int16_t> x) {
  double sum = 0;
  for (const std::int16_t v : x) sum += std::abs(v);
  return x.empty() ? 0 : sum / static_cast<double>(x.size());
}

}  // namespace korvel::testing
