// A reading in S-units, on the scale the line translators use to turn a
// radio's strength into the FT-736R's meter: S0 at 0 % of full scale, S9+60 dB
// at 100 %, 6 dB an S-unit.
#pragma once

#include <string>

namespace korvel {

/// "S0" .. "S9", "S9+20"; 0 % and below is S0, 100 % and above S9+60.
std::string s_units(float percent);

}  // namespace korvel
