/*
 * Gathers the records of a selection into one row per frequency and a count per hour, then sets
 * them out as text. Hits and holds come one at a time or already merged in a digest, and both ways
 * fill the same maps and totals. summary_text replays kept hits through the same tally. First and
 * last times follow the order of arrival, with no comparison of times, so records and digests have
 * to be handed over oldest first. The rendering leaves the tally unchanged and takes runs, passes
 * and saves from the selection.
 */
#include "report/summary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "log/freq_text.h"
#include "platform/cp437.h"
#include "report/counted.h"
#include "report/hit_digest.h"
#include "report/plan_text.h"

namespace korvel {
namespace {

constexpr std::size_t kBusiest = 10;
constexpr std::size_t kHours = 5;
// Two blanks, the nine places of %-9s and one blank make 12, so this changes together with the row
// format and the headings in text().
constexpr std::size_t kNameColumn = 12;  ///< where a row's name goes: after the MHz and a blank

std::string stamp(const JournalTime& t) {
  return t.date + " " + t.time;
}

}  // namespace

void SummaryTally::hit(const JournalHit& h, const std::string&) {
  // The key is the exact float: only equal kHz values share a row.
  Heard& e = heard_[h.khz];
  // A count of 0 marks a row operator[] has just made. Its range starts at this reading, since a
  // minimum left at 0 would stay below every positive reading.
  if (e.hits == 0) {
    e.khz = h.khz;
    e.first = h.when;
    e.smeter_min = e.smeter_max = h.smeter;
  }
  e.last = h.when;
  ++e.hits;
  if (!h.name.empty()) e.name = h.name;
  e.smeter_min = std::min(e.smeter_min, h.smeter);
  e.smeter_max = std::max(e.smeter_max, h.smeter);
  if (h.held_ms) {
    e.on_air.add(*h.held_ms);
    on_air_.add(*h.held_ms);
  }
  ++by_hour_[hour_of(h.when)];
  if (hits_ == 0) first_ = h.when;
  last_ = h.when;
  ++hits_;
}

// A hold without a row is passed over. Looking it up with find keeps operator[] from making a row
// of no hits, which would count as a frequency.
void SummaryTally::hold(const JournalHit& h, const std::string&) {
  const auto it = heard_.find(h.khz);
  if (it == heard_.end()) return;
  // The held hit's readings and its last time heard; no hit more.
  Heard& e = it->second;
  e.last = h.when;
  if (!h.name.empty()) e.name = h.name;
  e.smeter_min = std::min(e.smeter_min, h.smeter);
  e.smeter_max = std::max(e.smeter_max, h.smeter);
  if (h.held_ms) {
    e.on_air.add(*h.held_ms);
    on_air_.add(*h.held_ms);
  }
  last_ = h.when;
}

// Adds a whole digest as if its hits had come singly: counts add up, ranges widen, and first times
// are set only where nothing was taken before.
void SummaryTally::hits(const HitDigest& d) {
  for (const auto& [khz, h] : d.heard) {
    Heard& e = heard_[khz];
    if (e.hits == 0) {
      e.khz = khz;
      e.first = h.first;
      e.smeter_min = h.smeter_min;
      e.smeter_max = h.smeter_max;
    }
    e.last = h.last;
    e.hits += h.hits;
    if (!h.name.empty()) e.name = h.name;
    e.smeter_min = std::min(e.smeter_min, h.smeter_min);
    e.smeter_max = std::max(e.smeter_max, h.smeter_max);
    e.on_air.add(h.on_air);
  }
  if (d.on_air.any()) on_air_.add(d.on_air);
  for (const auto& [hour, n] : d.by_hour) by_hour_[hour] += n;
  if (hits_ == 0) first_ = d.first;
  last_ = d.last;
  hits_ += d.hits;
}

// A lost clip adds no length; a cut one counts among the written clips as well.
void SummaryTally::clip(const JournalClip& c) {
  if (c.lost) {
    ++clips_lost_;
    return;
  }
  clips_.add(c.ms);
  if (c.cut) ++clips_cut_;
}

// Clips are not replayed here, so this text has no clips line.
std::string summary_text(const Selected& selected) {
  SummaryTally tally;
  for (const JournalHit& h : selected.hits) {
    if (h.kind == HitKind::hit) {
      tally.hit(h, selected.mode);
    } else {
      tally.hold(h, selected.mode);
    }
  }
  return tally.text(selected);
}

std::string SummaryTally::text(const Selected& selected) const {
  std::string out;
  char line[200];
  // Returns before the runs are looked at, so a selection without runs gets this line too.
  if (hits_ == 0) return "No hits selected.\n";
  const JournalTime& first = first_;
  const JournalTime& last = last_;
  if (selected.runs.size() == 1) {
    out += "Plan:   " + plan_text(*selected.runs.front()) + "\n";
  } else {
    // Each run with its own plan and the passes it made in the selected time.
    for (std::size_t i = 0; i < selected.runs.size(); ++i) {
      // run_info and runs go by the same index.
      const int32_t n = selected.run_info[i].passes_in_window();
      std::snprintf(line, sizeof line, "%s run %d: ", i == 0 ? "Plan:  " : "       ",
                    selected.runs[i]->number);
      out += line + plan_text(*selected.runs[i]) + "; " + counted(n, "pass", "passes") + "\n";
    }
    if (selected.plans_differ()) out += "        (the runs scanned different plans)\n";
  }
  out += "Period: " + stamp(first) + " to " + stamp(last) + ", " +
         counted(static_cast<long>(selected.runs.size()), "run", "runs") + ", " +
         counted(static_cast<long>(selected.passes_in_window()), "pass", "passes") + "\n";
  out += "Hits:   " + std::to_string(hits_) + " on " +
         counted(static_cast<long>(heard_.size()), "frequency", "frequencies");
  if (on_air_.any()) {
    out += "; " + on_air_text(on_air_.ms) + " on air in " + counted(on_air_.holds, "hold", "holds");
  }
  out += "\n";
  // Only a journal with clips (or clips lost) has the line.
  if (clips_.any() || clips_lost_ > 0) {
    out +=
        "Clips:  " + std::to_string(clips_.holds) + " with " + on_air_text(clips_.ms) + " of sound";
    if (clips_cut_ > 0) out += ", " + std::to_string(clips_cut_) + " cut";
    if (clips_lost_ > 0) out += "; " + std::to_string(clips_lost_) + " lost";
    out += "\n";
  }
  out += "\n";

  std::vector<Heard> busiest;
  busiest.reserve(heard_.size());
  for (const auto& [khz, e] : heard_) busiest.push_back(e);
  // The map hands the rows over by rising frequency and the sort is stable, so equal counts stay
  // in that order.
  std::stable_sort(busiest.begin(), busiest.end(),
                   [](const Heard& a, const Heard& b) { return a.hits > b.hits; });
  if (busiest.size() > kBusiest) busiest.resize(kBusiest);
  if (selected.saves > 0) {
    out += "Saves\n";
    for (const RunInSelection& r : selected.run_info) {
      for (const SelectedSave& v : r.saves) {
        std::snprintf(line, sizeof line, "  %d: %s %s pass %d %s\n", v.number, v.action.c_str(),
                      stamp(v.when).c_str(), v.pass, v.file.empty() ? "(no name)" : v.file.c_str());
        out += line;
      }
    }
    out += "\n";
  }
  out += "Busiest frequencies\n";
  // The time on air gets its column only where there are holds: "-" for a frequency without.
  const bool held = on_air_.any();
  // So do the names (the names setting), after the frequency, as wide as the longest shown.
  std::size_t name_width = 0;
  for (const Heard& e : busiest) name_width = std::max(name_width, utf8_length(e.name));
  // Puts the name into a finished line at column 12. Padding counts characters, not bytes, so an
  // umlaut does not shift the columns, and the width is at least 4 to hold the heading "Name".
  const auto name_column = [&](std::string text, const std::string& name) {
    if (name_width == 0) return text;
    const std::size_t width = std::max(name_width, std::size_t{4});
    return text.insert(kNameColumn, name + std::string(width - utf8_length(name), ' ') + " ");
  };
  out +=
      name_column(held ? "  MHz        Hits      On air  S-meter  First heard          Last heard\n"
                       : "  MHz        Hits  S-meter  First heard          Last heard\n",
                  "Name");
  for (Heard& e : busiest) {
    char on_air[48] = "";
    if (held) {
      // Ten places and two blanks, as wide as the "On air" part of the heading.
      std::snprintf(on_air, sizeof on_air, "%10s  ",
                    e.on_air.any() ? on_air_text(e.on_air.ms).c_str() : "-");
    }
    std::snprintf(line, sizeof line, "  %-9s %5ld  %s%3.0f-%-3.0f  %s  %s\n",
                  freq_file_text(e.khz).c_str(), e.hits, on_air, e.smeter_min, e.smeter_max,
                  stamp(e.first).c_str(), stamp(e.last).c_str());
    out += name_column(line, e.name);
  }

  std::vector<std::pair<int, long>> hours(by_hour_.begin(), by_hour_.end());
  // Hours with equal counts stay in order of the clock, from 0 up.
  std::stable_sort(hours.begin(), hours.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (hours.size() > kHours) hours.resize(kHours);
  out += "\nHours of most activity (local time)\n";
  for (const auto& [hour, n] : hours) {
    std::snprintf(line, sizeof line, "  %02d:00-%02d:00  %6ld %s\n", hour,
                  (hour + 1) % 24 == 0 ? 24 : hour + 1, n, noun(n, "hit", "hits"));
    out += line;
  }
  return out;
}

}  // namespace korvel
