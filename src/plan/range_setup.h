#pragma once

#include <string>

#include "control/state.h"

namespace korvel {

/// The range dialog: start, stop, step, delay and mode typed by the operator;
/// fills the frequency table from start to stop at the step.
void range_setup(std::string& mode_text, float& range_start, float& range_stop, float& step,
                 float& delay, FrequencyTable& F);

/// Number of frequencies from start to stop at step, as the main sequence
/// counts them; the dialog fills exactly this many entries.
float range_count(float range_start, float range_stop, float step);

}  // namespace korvel
