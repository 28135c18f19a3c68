#include "control/state.h"

#include "log/scan_log_table.h"

namespace korvel {

ScanPlan plan;
float key_command = 0;
float shown_page = 0;
float entry_page = 0;
float max_page = 0;
int32_t pass_count = 0;
std::string start_time;
std::string scan_file_name;

void reset_program_state() {
  plan = ScanPlan{};
  key_command = 0;
  shown_page = 0;
  entry_page = 0;
  max_page = 0;
  pass_count = 0;
  start_time.clear();
  scan_file_name.clear();
  scan_log_table = ScanLogTable{};
}

}  // namespace korvel
