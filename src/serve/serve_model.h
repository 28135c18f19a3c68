// What korvel-report --serve shows, kept up to date as records arrive: for
// each station its log table (every frequency, no row limits), its runs, the
// summary and the bins of its picture.
//
// Records come from the threads that follow the journals or the broker and
// are read by the web server's threads, so every call takes the model's lock.
// What it keeps is bounded by the stations, runs and frequencies, and the
// picture's bins by its pixels, never by the hits; the clips by kLiveClips a
// station.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_record.h"
#include "report/band_tally.h"
#include "report/journal_reader.h"
#include "report/rebuild.h"
#include "report/summary.h"

namespace korvel {

/// Warnings kept for the page (the latest).
inline constexpr std::size_t kPageWarnings = 50;
/// Stations kept: anyone who may publish to the broker can name any number of
/// them, so past this the one heard from longest ago is dropped (and counted).
inline constexpr std::size_t kLiveStations = 200;
/// Runs and frequencies kept in all, whatever the stations: past these a
/// record that would need a new one is not kept (and counted).
inline constexpr std::size_t kLiveRuns = 20'000;
inline constexpr std::size_t kLiveFrequencies = 200'000;
/// A run not ended whose latest record is older than this is shown as quiet, not live.
inline constexpr int64_t kQuietSeconds = 3600;
/// Clips kept a station, the latest: listed on the page, and the only files served.
inline constexpr std::size_t kLiveClips = 500;
/// The clips folder a record comes with when its source names none: the one
/// set by set_default_clips (a broker's records), else none.
inline constexpr int kDefaultClips = -1;

class LiveModel {
 public:
  explicit LiveModel(std::size_t most_stations = kLiveStations) : most_stations_(most_stations) {}
  /// Takes one record of `station`; a record that is not sound is refused
  /// with a reason (also kept as a warning). One that would need a run or a
  /// frequency past kLiveRuns or kLiveFrequencies is counted, not kept.
  /// A clip record's file lies in the clips folder numbered `clips_folder`.
  std::string take(const std::string& station, const JournalRecord& r,
                   int clips_folder = kDefaultClips);
  /// Forgets what `station` has shown (its journal was replaced or truncated).
  void reset(const std::string& station);
  /// A line that could not be read ("FILE:LINE: ..."), also written on stderr.
  void warn(const std::string& text);
  /// Takes a warning off the page: what it said is no longer so (the file is there now).
  void unwarn(const std::string& text);
  /// The broker's retained status of `station`: "online", or "offline" (its last will).
  void status(const std::string& station, const std::string& text);
  /// One more message from the broker that is no record.
  void ignore_message();
  /// The page may steer (--control): state.json says so, with the wrong tokens counted.
  void allow_control();
  /// One more request to /control with a wrong or missing token.
  void wrong_token();

  /// A folder the clips of some records are in: its number, for take().
  int add_clips_folder(const std::string& path);
  /// The folder of the clips of records taken without one (nothing served while unset).
  void set_default_clips(int clips_folder);
  /// The live stream's address for listeners, shown on the page ("" for none).
  void set_stream(const std::string& url);
  /// The folder holding `file` when a kept clip of `station` names it (and
  /// its folder is known): the only way a request reaches a clip's file.
  std::optional<std::string> clip_folder(const std::string& station, std::string_view file);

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
    std::string name;       ///< the latest name its records gave it (the names setting)
    bool priority = false;  ///< a priority channel gave one of its hits
  };
  struct Clip {
    std::string file;  ///< relative to its folder: 2027-01-04/145.5000_070153.opus
    int folder = kDefaultClips;
    float khz = 0;
    std::string start;  ///< its first sample: "2027-01-04 07:01:53"
    int64_t ms = 0;     ///< its length
    std::string peak;   ///< "-10.5 dBFS"
    bool cut = false;   ///< longer than clip_max, cut there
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
    uint64_t heard = 0;                 ///< the model's version at its latest record or status
    JournalTime latest;                 ///< its latest record's time
    std::string online;                 ///< the broker's status; "" when none came
    long records = 0;                   ///< hit and hold records taken, their order
    std::optional<float> holding;       ///< kHz of the hold under way, from its hit to its end
    std::deque<Clip> clips;             ///< the latest kLiveClips, oldest first
    long clips_taken = 0;               ///< every clip record taken, kept or not
    std::optional<std::string> paused;  ///< who paused it from the broker (pause_state.h)
  };
  Station& station_of(const std::string& name);
  void forget(std::map<std::string, Station>::iterator it);
  /// Whether the record would need a run or a frequency past what is kept in all.
  bool past_bounds(const std::string& station, const std::string& id, bool hit, float khz) const;
  Selected selected_of(const Station& s) const;
  /// "running", "quiet", "ended", "offline" or "unknown": whether the scan is on now.
  static std::string scan_state(const Station& s, int64_t now);
  void changed();
  void keep_clip(Station& s, const JournalRecord& r, const JournalTime& when, float khz,
                 int clips_folder);
  std::string clip_url(const std::string& station, const Clip& c) const;

  std::mutex mutex_;
  std::condition_variable change_;
  uint64_t version_ = 0;
  std::size_t most_stations_;
  std::map<std::string, Station> stations_;
  long dropped_ = 0;             ///< stations dropped to keep most_stations_
  std::size_t runs_ = 0;         ///< in all stations
  std::size_t frequencies_ = 0;  ///< rows in all stations
  long not_kept_ = 0;            ///< records past kLiveRuns or kLiveFrequencies
  std::deque<std::string> warnings_;
  long ignored_ = 0;
  std::vector<std::string> clip_folders_;  ///< by number: a journal's, --clips
  int default_clips_ = kDefaultClips;
  std::string stream_;
  bool control_ = false;
  long wrong_tokens_ = 0;
};

}  // namespace korvel
