// The scan log: one row for every frequency heard, in ascending order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvel {

inline constexpr int kLogRows = 307;  ///< room for indexes 0..306; row 0 is a sentinel

using FrequencyColumn = std::array<float, kLogRows>;
using ReadingColumn = std::array<int16_t, kLogRows>;
using TimeColumn = std::array<std::string, kLogRows>;
using HitsColumn = std::array<int16_t, kLogRows>;

struct ScanLogTable {
  FrequencyColumn frequency{};  ///< kHz
  ReadingColumn smeter_min{};
  ReadingColumn smeter_max{};
  TimeColumn first_heard;  ///< "hh:mm"
  TimeColumn last_heard;   ///< "hh:mm"
  HitsColumn hits{};       ///< 1..999
  int16_t log_count = 0;
  int16_t log_limit = 303;
};

extern ScanLogTable scan_log_table;

}  // namespace korvel
