// The observers of this run, and the calls through which the scan tells them
// all what happens, in the order they were added.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "observe/scan_observer.h"

namespace korvel {

/// Adds an observer for the rest of the run.
void add_observer(std::unique_ptr<ScanObserver> observer);
/// Adds an observer that its owner keeps beyond the run (an output of the program).
void add_observer(ScanObserver& observer);
/// Forgets every observer (program start; tests).
void clear_observers();

void notify_run_start(const RunStart& run);
void notify_hit(const Hit& hit);
void notify_hold(const HoldChange& change);
void notify_save(const std::string& action, const std::string& saved_time, int32_t pass,
                 const std::string& file_name = "");
void notify_print(const std::string& printed_time, int32_t pass);
void notify_tick();
void notify_before_wait();
void notify_line(const LineChange& change);
void notify_lockout(const Lockout& lockout);
void notify_clip(const Clip& clip);
void notify_command(const Command& command);
void notify_run_end(const RunEnd& end);

}  // namespace korvel
