// What the band picture needs of a selection, gathered a record at a time in
// memory bounded by the frequencies and the time bins, never by the hits:
// per heard frequency and time bin the open replies and the lowest and
// highest reading, per time bin the passes made, and the plans scanned.
//
// The bins start a second wide; when the selection outgrows them, pairs
// merge (twice as wide), so at most kBandBins bins ever cover any period.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "report/on_air.h"
#include "report/rebuild.h"

namespace korvel {

inline constexpr int kBandBins = 720;

/// One frequency's bins.
struct BandRow {
  std::vector<uint32_t> opens;  ///< open replies (hits) per bin
  std::vector<float> low;       ///< lowest reading per bin (where opens > 0)
  std::vector<float> high;
  long hits = 0;
  float low_all = 0;
  float high_all = 0;
  /// Holds and their time on air per bin: each bin a hold covers has its
  /// share of the milliseconds, the bin it began in counts the hold. Empty
  /// until the frequency's first hold, so plain hits cost nothing more.
  std::vector<OnAir> on_air;
  OnAir on_air_all;
  std::string name;  ///< the latest name its records gave it (the names setting); "" for none
};

/// The aggregate a picture is drawn from (also by a live page).
struct BandData {
  int64_t origin = 0;       ///< UTC of bin 0's start
  int64_t bin_seconds = 1;  ///< a bin's width
  int used = 0;             ///< bins 0..used-1 hold the period
  int64_t first = 0;        ///< first and last selected moment (UTC)
  int64_t last = 0;
  int offset_minutes = 0;      ///< the local time shown: the first run's
  std::vector<double> passes;  ///< passes made per bin, over the runs
  /// Per bin, 1 where passes went on between two records of a run (a pass
  /// may outlast a bin): only bins without passes, scanning or holds are gaps.
  std::vector<uint8_t> scanning;
  std::map<float, BandRow> heard;  ///< by kHz
  std::set<float> planned;         ///< every frequency the runs' ranges scan (kHz)
  long hits = 0;
  /// The selection it came from: runs, their plans and saves, for marks and titles.
  struct Run {
    int number = 0;
    std::string plan;
    int64_t start = 0;   ///< its run record's moment (may be before the period)
    int64_t last = 0;    ///< its last selected record
    bool ended = false;  ///< an end record came
    std::string ending;  ///< how it ended
    bool from_start = false;
    int32_t passes = 0;
    long hits = 0;
  };
  std::vector<Run> runs;
  struct Save {
    int number = 0;
    std::string action;
    std::string file;
    int64_t when = 0;
    int32_t pass = 0;
  };
  std::vector<Save> saves;
  bool plans_differ = false;
};

class BandTally : public SelectedHits {
 public:
  void hit(const JournalHit& h, const std::string& mode) override;
  /// A hold's readings join the bins they fall in; its end lays its time on air
  /// over the bins from its start.
  void hold(const JournalHit& h, const std::string& mode) override;
  void moment(const JournalRun& run, const JournalMoment& m) override;
  /// The data with the selection's runs and saves, once the reading is done.
  BandData data(const Selected& selected) const;

 private:
  int bin_of(int64_t utc);
  void coarsen();
  void shift(int bins);
  void add_passes(int64_t from, int64_t to, double n);
  void mark_scanning(int64_t from, int64_t to);
  BandRow& row_of(float khz, float smeter);
  void reading_in(BandRow& row, std::size_t bin, float smeter);
  void on_air_from(BandRow& row, int64_t began, int64_t ms, float low, float high);

  BandData d_;
  bool any_ = false;
  struct Last {
    int64_t utc = 0;
    int32_t pass = 0;
  };
  std::map<int, Last> last_of_run_;
  /// The readings of the hold under way on a frequency, from its hit on.
  struct Held {
    float low = 0;
    float high = 0;
  };
  std::map<float, Held> holding_;
};

}  // namespace korvel
