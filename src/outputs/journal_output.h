// The journal file (the journal setting): every record of the run, CSV with
// its header, or JSON objects for a path ending in ".jsonl".
#pragma once

#include "outputs/output.h"

namespace korvel {

bool open_journal_output(const std::string& path, OpenOutput& out, std::string& message);

}  // namespace korvel
