#include "cat/smeter_curve.h"

#include <cmath>

namespace korvel {
namespace {

constexpr int kSmeterOffset = 26;
constexpr float kCurveThreshold = 60.0f;

}  // namespace

int smeter_percent(std::uint8_t raw) {
  float v = static_cast<float>(static_cast<int>(raw) - kSmeterOffset);
  if (v < 0) v = 0;
  // The meter's scale is not linear above 60: bend it back to percent of full scale.
  if (v > kCurveThreshold) v = 0.9f * v - 0.0023f * (v * v) + 13.53f;
  return static_cast<int>(std::floor(v));
}

std::uint8_t smeter_byte_nearest(double percent) {
  int best = 0;
  double best_miss = INFINITY;
  for (int raw = 0; raw <= 255; ++raw) {
    const double miss = std::fabs(smeter_percent(static_cast<std::uint8_t>(raw)) - percent);
    if (miss < best_miss) {
      best = raw;
      best_miss = miss;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace korvel
