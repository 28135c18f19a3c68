/*
 * Sorts a selection's records into a fixed number of time bins and, at the end, hands out a copy
 * with the runs, plans and saves added. Every timestamp goes through bin_of, which may move the
 * origin back or double the bin width, rearranging the per-bin arrays of all frequencies at once.
 * A bin index is therefore good only until the next bin_of call, and spans settle both ends before
 * reading their indexes. Hits create a frequency's row; hold records only add to a row that
 * exists, and a hold's end spreads its time on air over the bins.
 */
#include "report/band_tally.h"

#include <algorithm>
#include <cmath>

#include "base/parse_number.h"
#include "report/plan_text.h"
#include "report/run_list.h"

namespace korvel {
namespace {

using C = JournalColumn;

/// The frequencies of a range run (none for a scan file: its record names only the file).
void add_plan(const JournalRecord& r, std::set<float>& planned) {
  // Start is in MHz and step in kHz: 100 MHz with a 25 kHz step gives 100000, 100025, 100050. A
  // missing or unreadable field, a step of zero or less, or a count below 1 adds nothing. Runs
  // sharing a frequency add it once, as the target is a set.
  const auto start = parse_number<float>(field(r, C::start_mhz));
  const auto step = parse_number<float>(field(r, C::step_khz));
  const auto count = parse_number<int>(field(r, C::count));
  if (!start || !step || !count || *step <= 0 || *count < 1) return;
  const int n = std::min(*count, 2002);  // the plan's table holds no more
  for (int i = 0; i < n; ++i) {
    // As the range dialog fills the table: start + i * step, in kHz, as singles.
    planned.insert(static_cast<float>(*start * 1000.0f + static_cast<float>(i) * *step));
  }
}

}  // namespace

// Halves the resolution in place: bins 2i and 2i+1 become bin i, and the upper half is cleared for
// later times. The origin stays put. Writing bin i is safe because later pairs lie beyond it.
void BandTally::coarsen() {
  const auto merge = [](auto& v, auto both) {
    for (std::size_t i = 0; i < v.size() / 2; ++i) v[i] = both(v[2 * i], v[2 * i + 1]);
    std::fill(v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end(),
              typename std::decay_t<decltype(v)>::value_type{});
  };
  merge(d_.passes, [](double a, double b) { return a + b; });
  merge(d_.scanning, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); });
  for (auto& [khz, row] : d_.heard) {
    // The counts from before the merge are kept because they tell below which bin of a pair had
    // hits; a bin without any may hold a filler 0 that would win the minimum.
    std::vector<uint32_t> was = row.opens;
    merge(row.opens, [](uint32_t a, uint32_t b) { return a + b; });
    merge(row.on_air, [](OnAir a, const OnAir& b) {
      a.add(b);
      return a;
    });
    for (std::size_t i = 0; i < was.size() / 2; ++i) {
      const uint32_t a = was[2 * i];
      const uint32_t b = was[2 * i + 1];
      row.low[i] = a == 0   ? row.low[2 * i + 1]
                   : b == 0 ? row.low[2 * i]
                            : std::min(row.low[2 * i], row.low[2 * i + 1]);
      row.high[i] = a == 0   ? row.high[2 * i + 1]
                    : b == 0 ? row.high[2 * i]
                             : std::max(row.high[2 * i], row.high[2 * i + 1]);
    }
  }
  d_.bin_seconds *= 2;
  // Rounded up, so an odd last bin still counts: 5 used bins become 3.
  d_.used = (d_.used + 1) / 2;
}

// Makes room for earlier times: bin 0 becomes bin `bins`, and the origin moves back by as much.
// The last bins wrap round to the front and are zeroed there, so the caller must first see that
// they are unused.
void BandTally::shift(int bins) {
  const auto move = [bins](auto& v) {
    std::rotate(v.rbegin(), v.rbegin() + bins, v.rend());
    std::fill(v.begin(), v.begin() + bins, typename std::decay_t<decltype(v)>::value_type{});
  };
  move(d_.passes);
  move(d_.scanning);
  for (auto& [khz, row] : d_.heard) {
    move(row.opens);
    move(row.low);
    move(row.high);
    if (!row.on_air.empty()) move(row.on_air);
  }
  d_.origin -= bins * d_.bin_seconds;
  d_.used += bins;
}

// Returns the bin of a moment, stretching the period to include it. The first moment ever given
// becomes the origin.
int BandTally::bin_of(int64_t utc) {
  if (!any_) {
    any_ = true;
    d_.origin = d_.first = d_.last = utc;
    d_.passes.assign(kBandBins, 0);
    d_.scanning.assign(kBandBins, 0);
  }
  d_.first = std::min(d_.first, utc);
  d_.last = std::max(d_.last, utc);
  // Journals given out of order: room before the origin, coarser when needed.
  while (utc < d_.origin) {
    // Rounded up to whole bins: with 2-second bins, a moment 5 seconds before the origin needs 3.
    // If they don't fit, coarsening halves the used bins and doubles the width, and the need is
    // worked out again.
    const int64_t need = (d_.origin - utc + d_.bin_seconds - 1) / d_.bin_seconds;
    if (d_.used + need <= kBandBins) {
      shift(static_cast<int>(need));
    } else {
      coarsen();
    }
  }
  while ((utc - d_.origin) / d_.bin_seconds >= kBandBins) coarsen();
  const int b = static_cast<int>((utc - d_.origin) / d_.bin_seconds);
  d_.used = std::max(d_.used, b + 1);
  return b;
}

void BandTally::add_passes(int64_t from, int64_t to, double n) {
  // The passes ran in the seconds (from, to]: the record's own second holds the last.
  const int64_t a = from + 1;
  // At least one second long, so the division below never meets zero.
  const int64_t e = std::max(to + 1, a + 1);
  // These two calls only settle the grid, since the second may shift or coarsen what the first
  // found; the indexes are read afterwards.
  bin_of(a);
  bin_of(e - 1);
  const int first = bin_of(a);
  const int last = bin_of(e - 1);
  for (int i = first; i <= last; ++i) {
    // Each bin gets the part of n its overlap earns: 2 passes over 4 seconds put 0.5 in each
    // one-second bin.
    const int64_t lo = std::max(a, d_.origin + i * d_.bin_seconds);
    const int64_t hi = std::min(e, d_.origin + (i + 1) * d_.bin_seconds);
    if (hi > lo) {
      d_.passes[static_cast<std::size_t>(i)] +=
          n * static_cast<double>(hi - lo) / static_cast<double>(e - a);
    }
  }
}

void BandTally::mark_scanning(int64_t from, int64_t to) {
  bin_of(from);
  bin_of(to);
  const int first = bin_of(from);
  const int last = bin_of(to);
  for (int b = first; b <= last; ++b) d_.scanning[static_cast<std::size_t>(b)] = 1;
}

void BandTally::moment(const JournalRun& run, const JournalMoment& m) {
  // Called for its effect: a record that brings no new pass still extends the period.
  bin_of(m.when.utc);
  auto [it, fresh] = last_of_run_.try_emplace(run.number, Last{m.when.utc, 0});
  Last& last = it->second;
  // A run first seen at pass 7 starts from 6, so one pass is counted and none are spread before
  // it. Going on to pass 10 counts one in that second and spreads two, 8 and 9.
  if (fresh && m.pass > 0) last.pass = m.pass - 1;  // the window starts inside pass m.pass
  if (m.pass > last.pass) {
    // The pass this record names was under way in its own second; the silent
    // passes before it ran between the two records.
    d_.passes[static_cast<std::size_t>(bin_of(m.when.utc))] += 1;
    if (m.pass - last.pass > 1) add_passes(last.utc, m.when.utc, m.pass - last.pass - 1);
    // Passes went on between the two records: no gap there, however few.
    mark_scanning(last.utc, m.when.utc);
    last.pass = m.pass;
  }
  last.utc = m.when.utc;
}

BandRow& BandTally::row_of(float khz, float smeter) {
  auto [it, fresh] = d_.heard.try_emplace(khz);
  BandRow& row = it->second;
  if (fresh) {
    row.opens.assign(kBandBins, 0);
    row.low.assign(kBandBins, 0);
    row.high.assign(kBandBins, 0);
    // Seeded with the first reading, as a starting 0 could pass for a real extreme.
    row.low_all = row.high_all = smeter;
  }
  return row;
}

// Must run before the bin's hit count is raised: a bin with neither hits nor hold time takes the
// reading as it is, not compared with its filler.
void BandTally::reading_in(BandRow& row, std::size_t bin, float smeter) {
  const bool any = row.opens[bin] != 0 || (!row.on_air.empty() && row.on_air[bin].ms != 0);
  row.low[bin] = any ? std::min(row.low[bin], smeter) : smeter;
  row.high[bin] = any ? std::max(row.high[bin], smeter) : smeter;
  row.low_all = std::min(row.low_all, smeter);
  row.high_all = std::max(row.high_all, smeter);
}

void BandTally::on_air_from(BandRow& row, int64_t began, int64_t ms, float low, float high) {
  // Sized before bin_of is called, so that any shift or merge finds a full array.
  if (row.on_air.empty()) row.on_air.assign(kBandBins, OnAir{});
  row.on_air_all.add(ms);
  // The milliseconds from its start, each bin its share: the scan was held there.
  const int64_t from = began * 1000;
  const int64_t to = from + std::max<int64_t>(ms, 0);
  // The last millisecond decides the end: 2000 ms from second 100 ends in second 101, not 102. A
  // hold of no length stays in its starting bin.
  const int64_t end = ms > 0 ? (to - 1) / 1000 : began;
  bin_of(began);
  bin_of(end);
  const int first = bin_of(began);
  const int last = bin_of(end);
  for (int b = first; b <= last; ++b) {
    const auto i = static_cast<std::size_t>(b);
    const int64_t lo = std::max(from, (d_.origin + b * d_.bin_seconds) * 1000);
    const int64_t hi = std::min(to, (d_.origin + (b + 1) * d_.bin_seconds) * 1000);
    OnAir share;
    share.ms = std::max<int64_t>(hi - lo, 0);
    share.holds = b == first ? 1 : 0;
    // Checked before the share is added, which would make the bin look already read. Bins with
    // readings of their own keep them.
    if (row.opens[i] == 0 && row.on_air[i].ms == 0) {
      row.low[i] = low;
      row.high[i] = high;
    }
    row.on_air[i].add(share);
  }
}

void BandTally::hit(const JournalHit& h, const std::string&) {
  const auto b = static_cast<std::size_t>(bin_of(h.when.utc));
  BandRow& row = row_of(h.khz, h.smeter);
  reading_in(row, b, h.smeter);
  ++row.opens[b];
  ++row.hits;
  if (!h.name.empty()) row.name = h.name;
  if (h.opens_hold) holding_[h.khz] = {h.smeter, h.smeter};
  // A journal's held hit from before hold records: its hold laid from the hit on.
  if (h.held_ms) on_air_from(row, h.when.utc, *h.held_ms, h.smeter, h.smeter);
  ++d_.hits;
}

void BandTally::hold(const JournalHit& h, const std::string&) {
  const auto it = d_.heard.find(h.khz);
  // A frequency without a hit so far has no row, and its hold record is dropped without extending
  // the period.
  if (it == d_.heard.end()) return;
  BandRow& row = it->second;
  reading_in(row, static_cast<std::size_t>(bin_of(h.when.utc)), h.smeter);
  if (!h.name.empty()) row.name = h.name;
  // Starts from this reading if no hit opened the hold; otherwise the range widens with each
  // record.
  Held& held = holding_.try_emplace(h.khz, Held{h.smeter, h.smeter}).first->second;
  held.low = std::min(held.low, h.smeter);
  held.high = std::max(held.high, h.smeter);
  if (h.kind != HitKind::hold_end) return;
  const int64_t ms = h.held_ms.value_or(0);
  // Without a recorded start, it is counted back from the end in whole seconds: 2500 ms ending at
  // second 1000 began at 998.
  const int64_t began = h.hold_began.value_or(h.when.utc - ms / 1000);
  on_air_from(row, began, ms, held.low, held.high);
  // Forgotten so that the next hold on this frequency starts a range of its own.
  holding_.erase(h.khz);
}

BandData BandTally::data(const Selected& selected) const {
  // Works on a copy, so the tally itself is unchanged and calling again doesn't add the runs
  // twice.
  BandData d = d_;
  if (!selected.runs.empty()) d.offset_minutes = selected.runs.front()->started.offset_minutes;
  d.plans_differ = selected.plans_differ();
  for (std::size_t i = 0; i < selected.runs.size(); ++i) {
    const JournalRun& r = *selected.runs[i];
    // Runs and run_info are matched by index and must be in the same order.
    const RunInSelection& in = selected.run_info[i];
    add_plan(r.record, d.planned);
    d.runs.push_back({r.number, plan_text(r), r.started.utc, in.last.utc, r.end.has_value(),
                      run_ending(r), in.from_start, in.passes_in_window(), in.hits});
    for (const SelectedSave& s : in.saves) {
      d.saves.push_back({s.number, s.action, s.file, s.when.utc, s.pass});
    }
  }
  return d;
}

}  // namespace korvel
