// The program's module-wide state: it lives for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvel {

/// The frequency table F: indexes 0..2001, entries 1..count in kHz, ascending.
using FrequencyTable = std::array<float, 2002>;
inline constexpr int kTableLast = 2001;

/// What is to be scanned, from the range dialog or a scan file.
struct ScanPlan {
  std::string mode;  ///< "FM", "FMN", "USB" or "LSB"
  float delay = 0;   ///< milliseconds on each frequency
  float count = 0;   ///< number of frequencies
  FrequencyTable F{};
  float range_start = 0;  ///< kHz; 0 marks a file scan
  float range_stop = 0;
  float step = 0;
};

extern ScanPlan plan;
extern float key_command;  ///< 0 none, 1 S, 2 W, 3 P, 4 F, 5 Y
extern float shown_page;
extern float entry_page;
extern float max_page;
extern int32_t pass_count;
extern int cat_port;  ///< 1 COM1, 2 COM2 once the port check opened it; 0 before
extern std::string start_time;
extern std::string scan_file_name;

/// The command-line tail as the operator typed it (letter case kept).
extern std::string typed_command_line;
/// The host file to open for a scan-file name taken from the command line: the
/// same characters in the letter case the operator typed, trailing blanks dropped.
std::string host_file_name(const std::string& scan_file_name);

/// The starting values of every module-wide value above and of the scan log.
void reset_program_state();

}  // namespace korvel
