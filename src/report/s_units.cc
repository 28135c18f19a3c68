/*
 * Maps a percentage linearly onto -54 to +60 dB against S9, then words it in S-units below S9 and
 * in tens of dB above.
 */
#include "report/s_units.h"

#include <algorithm>
#include <cmath>

namespace korvel {

std::string s_units(float percent) {
  constexpr double kS0 = -54;  ///< dB against S9 at 0 %
  constexpr double kTop = 60;  ///< and at 100 %
  const double p = std::isnan(percent) ? 0.0 : std::clamp(static_cast<double>(percent), 0.0, 100.0);
  const double db = kS0 + p * (kTop - kS0) / 100.0;
  // At 20 % db is -31.2, and 9 - 5.2 + 0.5 = 4.3 floors to S4.
  if (db < 0) return "S" + std::to_string(static_cast<int>(std::floor(9 + db / 6 + 0.5)));
  const int over = static_cast<int>(std::lround(db / 10) * 10);
  return over == 0 ? "S9" : "S9+" + std::to_string(over);
}

}  // namespace korvel
