// A run's plan in words, for titles and summaries.
#pragma once

#include <string>

#include "report/journal_reader.h"

namespace korvel {

/// "144.000-146.000 MHz, step 25 kHz, FM, dwell 100 ms" or
/// "scan file band.dat (12 frequencies), FM, dwell 100 ms"; "not known yet ..." for a
/// run whose run record was not seen.
std::string plan_text(const JournalRun& run);

}  // namespace korvel
