// The band picture: a true frequency axis over the plan (every frequency
// scanned has its place, highest on top), occupancy (open replies per pass) as
// colour per frequency and time bin, marks for run starts and ends, gaps with
// no passes and saves, <title> tooltips on bins and bars, and a bar of hits per
// frequency. Drawn from aggregated data, so the element count is bounded by
// the pixels whatever the number of hits; a live page may call it too.
#pragma once

#include <string>

#include "report/band_tally.h"

namespace korvel {

/// At most this many occupancy cells are drawn; time bins merge until they fit.
inline constexpr int kMostCells = 24000;

/// The SVG document.
std::string band_svg(const BandData& data);

}  // namespace korvel
