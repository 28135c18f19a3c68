// The text summary of selected hits: busiest frequencies, first and last
// heard with their dates, and the hours of most activity; with clips (the
// audio setting), how many and their length, cut and lost.
//
// Gathered one hit at a time: a row per frequency and a count per hour of the
// day, never the hits themselves. Where the hits hold holds, their time on air
// shows beside the hits, per frequency and in all.
#pragma once

#include <map>
#include <string>

#include "report/on_air.h"
#include "report/rebuild.h"

namespace korvel {

class SummaryTally : public SelectedHits {
 public:
  void hit(const JournalHit& h, const std::string& mode) override;
  void hold(const JournalHit& h, const std::string& mode) override;
  bool takes_digest(const HitDigest&) const override { return true; }
  void hits(const HitDigest& d) override;
  void clip(const JournalClip& c) override;
  /// The summary of the hits taken, from the selection they came from.
  std::string text(const Selected& selected) const;

 private:
  struct Heard {
    float khz = 0;
    long hits = 0;
    JournalTime first;
    JournalTime last;
    float smeter_min = 0;
    float smeter_max = 0;
    OnAir on_air;
    std::string name;  ///< the latest name its records gave it; "" for none
  };
  long hits_ = 0;
  OnAir on_air_;  ///< of every hold taken: the time on air shows only when there is one
  JournalTime first_;
  JournalTime last_;
  std::map<float, Heard> heard_;
  std::map<int, long> by_hour_;  ///< local hour of day
  OnAir clips_;                  ///< the clips written: their count and length
  long clips_cut_ = 0;
  long clips_lost_ = 0;
};

/// The summary of the hits kept in `selected`.
std::string summary_text(const Selected& selected);

}  // namespace korvel
