/*
 * Holds the scan state that outlives a single call and puts it back to its starting values. The
 * initialisers here and the assignments in reset_program_state must agree, so a new variable needs
 * both.
 */
#include "control/state.h"

#include "base/trim.h"
#include "log/scan_log_table.h"
#include "platform/numbers.h"

namespace korvel {

ScanPlan plan;
float key_command = 0;
float shown_page = 0;
float entry_page = 0;
float max_page = 0;
int32_t pass_count = 0;
int cat_port = 0;
std::string start_time;
std::string scan_file_name;
std::string typed_command_line;

std::string host_file_name(const std::string& name) {
  std::string host = name;
  // The command-line tail comes upper-cased, as the PC gives it; Linux names keep their case.
  if (typed_command_line.size() >= name.size()) {
    // With TEST.DAT as the name and test.dat/1 typed, the first eight characters upper-case to the
    // name, so test.dat is used; on a mismatch the name stays as given.
    const std::string typed = typed_command_line.substr(0, name.size());
    if (upper_case(typed) == name) host = typed;
  }
  return std::string(trim_end(host));
}

void reset_program_state() {
  plan = ScanPlan{};
  key_command = 0;
  shown_page = 0;
  entry_page = 0;
  max_page = 0;
  pass_count = 0;
  cat_port = 0;
  start_time.clear();
  scan_file_name.clear();
  typed_command_line.clear();
  scan_log_table = ScanLogTable{};
}

}  // namespace korvel
