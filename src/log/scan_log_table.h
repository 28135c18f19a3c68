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

/// One more hit on a row the log holds: the lower and the higher reading kept,
/// each stored by `store` (how this log keeps a reading), the last time heard
/// taken, and the count raised up to `cap`. Any log of rows shares this rule.
template <typename Hits, typename Store>
void merge_hit(int16_t& smeter_min, int16_t& smeter_max, std::string& last_heard, Hits& hits,
               float smeter_value, const std::string& time_text, Hits cap, Store store) {
  if (static_cast<float>(smeter_min) > smeter_value) store(smeter_min, smeter_value);
  if (static_cast<float>(smeter_max) < smeter_value) store(smeter_max, smeter_value);
  last_heard = time_text;
  if (hits < cap) hits = static_cast<Hits>(hits + 1);
}

}  // namespace korvel
