#include "report/plan_text.h"

namespace korvel {

std::string plan_text(const JournalRun& run) {
  using C = JournalColumn;
  const JournalRecord& r = run.record;
  // A live page may see a run's hits before its run record, or never see it.
  if (field(r, C::record).empty()) return "not known yet (no run record seen)";
  std::string text;
  if (!field(r, C::scan_file).empty()) {
    text = "scan file " + field(r, C::scan_file) + " (" + field(r, C::count) + " frequencies)";
  } else {
    text = field(r, C::start_mhz) + "-" + field(r, C::stop_mhz) + " MHz, step " +
           field(r, C::step_khz) + " kHz";
  }
  return text + ", " + field(r, C::mode) + ", dwell " + field(r, C::dwell_ms) + " ms";
}

}  // namespace korvel
