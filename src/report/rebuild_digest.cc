// The selection and the rebuilt log taking a block of hits whole, as they
// would take its hits one by one.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/numbers.h"
#include "report/hit_digest.h"
#include "report/rebuild.h"

namespace korvel {

bool Selector::hits(const JournalRun& run, const HitDigest& d) {
  // Nothing of it is selected: taken, as each hit would be passed over.
  if (past_save_ || (selection_.run && run.number != *selection_.run)) return true;
  if ((selection_.since && d.latest < *selection_.since) ||
      (selection_.until && d.earliest > *selection_.until)) {
    return true;
  }
  // Part of it in the selected time, or a taker that needs every hit: one by one.
  if ((selection_.since && d.earliest < *selection_.since) ||
      (selection_.until && d.latest > *selection_.until)) {
    return false;
  }
  for (const SelectedHits* t : takers_) {
    if (!t->takes_digest(d)) return false;
  }
  const auto i = static_cast<std::size_t>(run.number - 1);
  if (runs_.size() <= i) runs_.resize(i + 1);
  RunSeen& seen = runs_[i];
  if (!seen.any) {
    seen.in.first = d.first;
    if (d.first_hit_pass == 0 && d.first.utc == run.started.utc) seen.in.from_start = true;
  }
  seen.any = true;
  records_ += d.hits;
  seen.in.last = d.last;
  seen.in.max_pass = std::max(seen.in.max_pass, d.highest_pass);
  if (d.lowest_pass > 0 && (seen.in.first_pass == 0 || d.lowest_pass < seen.in.first_pass)) {
    seen.in.first_pass = d.lowest_pass;
  }
  seen.in.hits += d.hits;
  if (d.on_air.any()) seen.in.on_air.add(d.on_air);
  if (hits_ == 0) mode_ = field(run.record, JournalColumn::mode);
  hits_ += d.hits;
  for (SelectedHits* t : takers_) t->hits(d);
  return true;
}

bool LogRebuild::takes_digest(const HitDigest& d) const {
  return all_ && !d.on_air.any();
}

void LogRebuild::hits(const HitDigest& d) {
  const auto store = [](int16_t& to, float v) {
    to = static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0f, 32767.0f));
  };
  for (const auto& [khz, h] : d.heard) {
    const std::string first = h.first.time.substr(0, 5);
    const std::string last = h.last.time.substr(0, 5);
    auto [it, fresh] = unlimited_.try_emplace(khz, LogRow{khz, 0, 0, 0, first, first});
    LogRow& r = it->second;
    if (fresh) {
      store(r.smeter_min, h.smeter_min);
      store(r.smeter_max, h.smeter_max);
    } else {
      if (static_cast<float>(r.smeter_min) > h.smeter_min) store(r.smeter_min, h.smeter_min);
      if (static_cast<float>(r.smeter_max) < h.smeter_max) store(r.smeter_max, h.smeter_max);
    }
    r.last_heard = last;
    // Rounding keeps the order of readings: the lowest rounded is the lowest's rounding.
    r.hits =
        static_cast<int>(std::min<long>(long{r.hits} + h.hits, std::numeric_limits<int>::max()));
  }
}

}  // namespace korvel
