/*
 * Checks a parsed block and sums it up in two passes over its lines. The first pass leaves the
 * block without a digest as soon as one line does not fit, so the second can add up hits without
 * further checks. hour_of() supplies the key for the counts by hour.
 */
#include "report/hit_digest.h"

#include <algorithm>

#include "base/parse_number.h"
#include "report/parsed_line.h"

namespace korvel {

int hour_of(const JournalTime& t) {
  return parse_number<int>(std::string_view(t.time).substr(0, 2)).value_or(0);
}

void digest_hits(ParsedBlock& block) {
  block.digest.reset();
  if (block.lines.empty()) return;
  for (const ParsedLine& p : block.lines) {
    // A hit that opens a hold, or a hold record, is taken one by one, as the run's hold needs it.
    if (!p.fault.empty() || p.checked.kind->role != Role::hit || p.checked.opens_hold ||
        p.run_id != block.lines.front().run_id) {
      return;
    }
  }
  HitDigest& d = block.digest.emplace();
  const Checked& first = block.lines.front().checked;
  d.run_id = block.lines.front().run_id;
  d.first = first.when;
  d.first_hit_pass = first.pass;
  d.earliest = d.latest = first.when.utc;
  for (const ParsedLine& p : block.lines) {
    const Checked& c = p.checked;
    HitDigest::Heard& e = d.heard[c.khz];
    // The first hit sets both limits; otherwise the initial 0 would stand as the minimum.
    if (e.hits == 0) {
      e.first = c.when;
      e.smeter_min = e.smeter_max = c.smeter;
    }
    ++e.hits;
    e.last = c.when;
    if (!c.name.empty()) e.name = c.name;
    e.smeter_min = std::min(e.smeter_min, c.smeter);
    e.smeter_max = std::max(e.smeter_max, c.smeter);
    if (c.held_ms) {
      e.on_air.add(*c.held_ms);
      d.on_air.add(*c.held_ms);
    }
    ++d.by_hour[hour_of(c.when)];
    d.highest_pass = std::max(d.highest_pass, c.pass);
    // Pass 0 counts as none: passes 0, 3, 2 give a lowest pass of 2.
    if (c.pass > 0 && (d.lowest_pass == 0 || c.pass < d.lowest_pass)) d.lowest_pass = c.pass;
    d.earliest = std::min(d.earliest, c.when.utc);
    d.latest = std::max(d.latest, c.when.utc);
  }
  d.hits = static_cast<long>(block.lines.size());
  d.last = block.lines.back().checked.when;
}

}  // namespace korvel
