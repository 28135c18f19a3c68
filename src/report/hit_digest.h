// What a block of hits of one run comes to, gathered on the thread that parsed
// it: per frequency, per hour and in all. A report that can take the block
// whole then needs none of its hits one by one; the others take them so.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "report/journal_reader.h"
#include "report/on_air.h"

namespace korvel {

struct ParsedBlock;

struct HitDigest {
  /// One frequency's hits in the block.
  struct Heard {
    long hits = 0;
    JournalTime first;
    JournalTime last;
    float smeter_min = 0;
    float smeter_max = 0;
    OnAir on_air;
    std::string name;  ///< the latest name a hit gave it; "" for none
  };
  std::string_view run_id;  ///< the run every hit names
  long hits = 0;
  JournalTime first;  ///< the first hit's moment
  JournalTime last;
  int32_t first_hit_pass = 0;  ///< the pass the first hit names
  int32_t lowest_pass = 0;     ///< the lowest pass above 0 named (0: none)
  int32_t highest_pass = 0;
  int64_t earliest = 0;  ///< the earliest and latest moment (UTC) of a hit
  int64_t latest = 0;
  OnAir on_air;
  std::map<float, Heard> heard;
  std::map<int, long> by_hour;  ///< local hour of day, as the summary counts it
};

/// The local hour of a "hh:mm:ss" time, as the summary counts hits by the hour.
int hour_of(const JournalTime& t);

/// The digest of `block` when every line of it is a sound hit of one run that
/// opens no hold; nothing otherwise (hold records come one by one).
void digest_hits(ParsedBlock& block);

}  // namespace korvel
