// The picture of a band's activity: frequency against time, one mark per hit
// coloured by its S-meter reading, and beside it a bar of hits per frequency.
//
// Each heard frequency gets a row of its own (ascending, labelled in MHz), so
// two far-apart bands both stay readable; rows shrink and labels thin out so
// 1 to 2000 frequencies fit, and the time axis picks its ticks (minutes to
// days) in the journal's local time.
//
// The one output that needs every hit: a mark each. The tally keeps 12 bytes
// a hit for them (time, frequency, reading) and the document is written out
// piece by piece, never held whole.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <string>

#include "report/rebuild.h"

namespace korvel {

class ActivityTally : public SelectedHits {
 public:
  void hit(const JournalHit& h, const std::string& mode) override;

  struct Mark {
    int32_t since_first = 0;  ///< seconds from the first hit's moment
    float khz = 0;
    float smeter = 0;
  };
  /// In journal order; a deque grows without copying what it holds.
  std::deque<Mark> marks;
  std::map<float, long> per_frequency;  ///< hits per frequency
  JournalTime first;                    ///< the first hit taken
  JournalTime last;                     ///< and the last
};

/// Writes the SVG document of the tally's hits to `out`; every hit is one <rect class="hit">.
void write_activity_svg(const ActivityTally& tally, const Selected& selected, std::ostream& out);

/// The SVG document of the hits kept in `selected`.
std::string activity_svg(const Selected& selected);

}  // namespace korvel
