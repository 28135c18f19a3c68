// The text summary of selected hits: busiest frequencies, first and last
// heard with their dates, and the hours of most activity.
#pragma once

#include <string>

#include "report/rebuild.h"

namespace korvel {

std::string summary_text(const Selected& selected);

}  // namespace korvel
