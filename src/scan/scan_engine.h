#pragma once

#include <string>

#include "control/state.h"

namespace korvel {

/// Steps the radio through the plan, pass after pass; never returns.
[[noreturn]] void scan_engine(std::string& mode_text, float& delay, float& count, FrequencyTable& F,
                              float& top_page);

}  // namespace korvel
