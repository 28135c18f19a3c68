// The picture of a band's activity: frequency against time, one mark per hit
// coloured by its S-meter reading, and beside it a bar of hits per frequency.
//
// Each heard frequency gets a row of its own (ascending, labelled in MHz), so
// two far-apart bands both stay readable; rows shrink and labels thin out so
// 1 to 2000 frequencies fit, and the time axis picks its ticks (minutes to
// days) in the journal's local time.
#pragma once

#include <string>

#include "report/rebuild.h"

namespace korvel {

/// The SVG document; every hit is one <rect class="hit">.
std::string activity_svg(const Selected& selected);

}  // namespace korvel
