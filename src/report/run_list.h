// The runs of a selection as a list (--runs): when each started and how it
// ended, its plan, its passes and hits, and the saves made during it, numbered
// as --save counts them.
#pragma once

#include <string>

#include "report/rebuild.h"

namespace korvel {

/// How a run ended: "esc", "error 57 (error in scan_engine: ...)", or that no
/// end record came (killed, a power cut, or still running).
std::string run_ending(const JournalRun& run);

/// One block per selected run, its saves beneath it.
std::string runs_text(const Selected& selected);

}  // namespace korvel
