// The journal: every hit of a scan kept on disk as it happens, so that a
// closed terminal, kill -9 or a power cut loses at most the last second.
//
// Asked for with the journal setting; without it the machine has no sink and
// every routine here does nothing. One write per record; the file is pushed to
// the disk at most once a second, never per step. A failed write never stops
// the scan: the record is counted as lost, the fault is shown for 2 s on row 24
// at most once a minute, and later records are tried again.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

/// The run record: the plan (module state), the mode and the dwell as the scan uses them.
void journal_run_start(const std::string& mode_text, float delay, float count);

/// A hit record: the frequency as the scan holds it, the reading, the time it
/// was heard ("hh:mm:ss") and the pass.
void journal_hit(float frequency, float smeter_value, const std::string& heard_time, int32_t pass);

/// A save record: the key's letter, the time the file took as its end time.
void journal_save(const std::string& action, const std::string& saved_time, int32_t pass);

/// Once per scan step: pushes the file to the disk when a second has passed
/// since the last push, and shows a write fault when one is due.
void journal_step();

/// Pushes what was written to the disk now: the scan is about to wait in a
/// dialog (a file name, the printer) for as long as the operator takes.
void journal_push();

/// The end record (only after a run record): how the run ended ("esc",
/// "signal", "error"), the error's code and message, the pass count, the lost records.
void journal_end(const std::string& ended, int code, const std::string& message, int32_t passes);

/// Records that could not be written in this run.
long journal_lost();

/// Forgets the run (program start; tests).
void reset_journal();

}  // namespace korvel
