// What korvel-report --serve shows, kept up to date as records arrive: for
// each station its log table (every frequency, no row limits), its runs, the
// summary and the bins of its picture.
//
// Records come from the threads that follow the journals or the broker and
// are read by the web server's threads, so every call takes the model's lock.
// What it keeps is bounded by the stations, runs and frequencies, and the
// picture's bins by its pixels, never by the hits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_record.h"
#include "report/band_tally.h"
#include "report/journal_reader.h"
#include "report/rebuild.h"
#include "report/summary.h"

namespace korvel {

/// Warnings kept for the page (the latest).
inline constexpr std::size_t kPageWarnings = 50;

class LiveModel {
 public:
  /// Takes one record of `station`; a record that is not sound is refused
  /// with a reason (also kept as a warning).
  std::string take(const std::string& station, const JournalRecord& r);
  /// Forgets what `station` has shown (its journal was replaced or truncated).
  void reset(const std::string& station);
  /// A line that could not be read ("FILE:LINE: ..."), also written on stderr.
  void warn(const std::string& text);
  /// One more message from the broker that is no record.
  void ignore_message();

  /// The page's data for the station `wanted` (the first station when it is not one) as JSON.
  std::string state_json(const std::string& wanted);
  /// The activity picture of the station `wanted` as an SVG document.
  std::string picture_svg(const std::string& wanted);

  /// The number of changes so far; waits up to `ms` for one after `seen`.
  uint64_t wait_change(uint64_t seen, int ms);
  uint64_t version();

 private:
  struct Row {
    long hits = 0;
    float smeter_min = 0;
    float smeter_max = 0;
    std::string first;  ///< "2026-12-24 22:00:05"
    std::string last;
  };
  struct Station {
    Station() = default;
    Station(const Station&) = delete;  // the selector points at its own tallies
    Station& operator=(const Station&) = delete;
    std::vector<JournalRun> runs;            ///< without their hits
    std::map<std::string, std::size_t> ids;  ///< run id -> index in runs
    std::map<float, Row> rows;
    SummaryTally summary;
    BandTally band;  ///< the picture: bins bounded by its pixels, whatever the hits
    /// Everything selected, as korvel-report selects: each run's passes, hits
    /// and saves, and the records handed on to the summary and the picture.
    Selector selector{Selection{}, {&summary, &band}};
    long hits = 0;
    long records = 0;              ///< hit and hold records taken, their order
    std::optional<float> holding;  ///< kHz of the hold under way, from its hit to its end
  };
  Station& station_of(const std::string& name);
  Selected selected_of(const Station& s) const;
  void changed();

  std::mutex mutex_;
  std::condition_variable change_;
  uint64_t version_ = 0;
  std::map<std::string, Station> stations_;
  std::deque<std::string> warnings_;
  long ignored_ = 0;
};

}  // namespace korvel
