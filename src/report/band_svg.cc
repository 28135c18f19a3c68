/*
 * Turns a band tally into one SVG string. band_svg computes a BandLayout once and hands it, with
 * the data where needed, to layer functions that return finished markup; they share no mutable
 * state, and the order they are joined in is the painting order. Hits flow from the bins of a
 * BandRow through column_hits into ColumnHits, which cell_from merges into a Cell and cell_rect
 * draws with its tooltip. Moments stay in UTC for placing on the axis and get l.off added for text
 * and for round tick times. Names and other free text from the records pass through xml_text on
 * their way into the markup.
 */
#include "report/band_svg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/iso_time.h"
#include "log/freq_text.h"
#include "report/band_layout.h"
#include "report/counted.h"
#include "report/on_air.h"
#include "report/s_units.h"
#include "report/xml_text.h"

namespace korvel {
namespace {

using band_frame::kBarWidth;
using band_frame::kGap;
using band_frame::kLabelSpacing;
using band_frame::kLeft;
using band_frame::kLevels;
using band_frame::kPlotRight;
using band_frame::kTop;
using band_frame::kWidth;

// Rounds to one decimal, so a coordinate of 12.34 is written 12.3.
std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// Takes a fraction, not a percentage: 0.5 gives "50 %", and 0.996 rounds up to "100 %".
std::string percent(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f %%", v * 100);
  return text;
}

/// Occupancy 0..1: pale yellow through orange and red to dark purple.
std::string colour(double occupancy) {
  static const double stops[][3] = {
      {255, 240, 170}, {250, 180, 60}, {225, 90, 40}, {170, 20, 70}, {70, 0, 90}};
  const double t = std::clamp(occupancy, 0.0, 1.0) * 4.0;
  // Occupancy 1 gives t = 4; the cap keeps i at 3 with f = 1, which lands on the last stop without
  // reading past the table. Occupancy 0.5 gives t = 2, i = 2, f = 0 and so the middle stop,
  // #e15a28.
  const int i = std::min(static_cast<int>(t), 3);
  const double f = t - i;
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x",
                static_cast<int>(stops[i][0] + f * (stops[i + 1][0] - stops[i][0])),
                static_cast<int>(stops[i][1] + f * (stops[i + 1][1] - stops[i][1])),
                static_cast<int>(stops[i][2] + f * (stops[i + 1][2] - stops[i][2])));
  return text;
}

// Picks the first step that goes at most ten times into the span, in whole division: 600 s gives
// 60 s, since 600 / 30 is 20 and 600 / 60 is 10. A span that starts right on a step can thus show
// eleven ticks, both ends included. The steps must stay in ascending order.
int64_t tick_interval(int64_t span) {
  static const int64_t steps[] = {10,   30,   60,    120,   300,   600,   900,    1800,
                                  3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800};
  for (const int64_t s : steps) {
    if (span / s <= 10) return s;
  }
  // Beyond ten weeks (a clock set years off): weeks doubled, still ten ticks at most.
  int64_t s = steps[std::size(steps) - 1];
  while (span / s > 10) s *= 2;
  return s;
}

// Expects a time with the UTC offset already added; sys_seconds serves here as a plain local
// clock. Flooring to the day keeps the time of day positive before 1970 too: -1 is 23:59:59 of the
// day before.
std::string local_text(int64_t local, bool seconds) {
  const std::chrono::seconds t{local};
  const auto day = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{t});
  const std::chrono::seconds in_day = std::chrono::sys_seconds{t} - day;
  return seconds ? iso_time_of_day(in_day)
                 : iso_time_of_day(std::chrono::floor<std::chrono::minutes>(in_day));
}

std::string date_text(int64_t local) {
  return iso_date(
      std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{local}}));
}

// Low and high are signal percentages, shown as whole numbers and again in S units: 40 and 68 give
// "40-68 % (S8-S9+20)".
std::string reading(float low, float high) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f-%.0f %% (%s-%s)", static_cast<double>(low),
                static_cast<double>(high), s_units(low).c_str(), s_units(high).c_str());
  return text;
}

/// The hits of a row in one column: all of them, its busiest frequency's, the readings.
struct ColumnHits {
  uint32_t opens = 0;
  // The largest count of a single frequency, kept apart from the sum because a pass can find
  // several frequencies of the row open. With 3 and 5 open replies in 10 passes, opens is 8 but
  // the occupancy shown is 5 / 10.
  uint32_t busiest = 0;
  float low = 0;
  float high = 0;
  OnAir air;
  // Also tells whether low and high hold a reading yet; while it is false their zeros mean
  // nothing.
  bool any() const { return opens > 0 || air.ms > 0; }
};

/// Whether a frequency was held in bin i: on air through it.
bool held_in(const BandRow& f, std::size_t i) {
  // A frequency's on_air may be empty, so that is tested before indexing it by bin.
  return !f.on_air.empty() && f.on_air[i].ms > 0;
}

/// The bins from..to - 1 of a row's frequencies, added up.
ColumnHits column_hits(const PictureRow& r, int from, int to) {
  ColumnHits h;
  for (const BandRow* f : r.heard_rows) {
    uint32_t own = 0;
    for (int b = from; b < to; ++b) {
      const auto i = static_cast<std::size_t>(b);
      const uint32_t o = f->opens[i];
      // A bin neither open nor held is passed over, so its low and high do not reach the readings.
      if (o == 0 && !held_in(*f, i)) continue;
      // Low and high must be taken before air and opens grow: any() still being false marks the
      // first reading. Were opens added first, the minimum would be taken against the initial 0
      // and low would stick there.
      h.low = !h.any() ? f->low[i] : std::min(h.low, f->low[i]);
      h.high = !h.any() ? f->high[i] : std::max(h.high, f->high[i]);
      if (!f->on_air.empty()) h.air.add(f->on_air[i]);
      h.opens += o;
      own += o;
    }
    h.busiest = std::max(h.busiest, own);
  }
  return h;
}

/// "12.5 s on air in 2 holds".
std::string on_air_line(const OnAir& a) {
  // Time on air without a hold counted in the range gets its own wording rather than "0 holds".
  if (a.holds == 0) return on_air_text(a.ms) + " on air in a hold begun before";
  return on_air_text(a.ms) + " on air in " + counted(a.holds, "hold", "holds");
}

/// Cells and bars: a pixel apart where the rows are tall enough to show it.
double cell_height(const BandLayout& l) {
  // A row height of 6 gives a rect of 5 and a visible line between rows; a height of 2 stays 2, as
  // a gap would eat half of it.
  return std::max(l.row_h - (l.row_h >= 6 ? 1 : 0), 1.0);
}

// The viewBox equals the size, so the layers' units are pixels. The white rect comes first to lie
// under everything else; band_svg adds the closing tag.
std::string document_start(const BandLayout& l) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         num(kWidth) + "\" height=\"" + num(l.height) + "\" viewBox=\"0 0 " + num(kWidth) + " " +
         num(l.height) +
         "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

/// Title: the plan (each run's when they differ) and the period.
std::string title_layer(const BandData& d, const BandLayout& l) {
  // Names the first run's plan; where runs_layer draws a start line, its tooltip gives that run's
  // own plan.
  std::string plan = d.runs.empty() ? "no run" : d.runs.front().plan;
  if (d.plans_differ) plan += " and other plans (" + std::to_string(d.runs.size()) + " runs)";
  std::string s = "<text x=\"" + num(kLeft) + "\" y=\"28\" font-size=\"20\" font-weight=\"bold\">" +
                  xml_text("Band activity: " + plan) + "</text>\n";
  long passes_total = 0;
  for (const auto& r : d.runs) passes_total += r.passes;
  const int64_t from = l.t0 + l.off;
  // The period ends at d.last rather than l.t1, because the layout widens the axis when there is
  // one moment: with first and last both 1000, t1 is 1001.
  const std::string period = date_text(from) + " " + local_text(from, true) + " to " +
                             date_text(d.last + l.off) + " " + local_text(d.last + l.off, true) +
                             " (UTC" + iso_offset(std::chrono::minutes{d.offset_minutes}) + ")";
  s += "<text x=\"" + num(kLeft) + "\" y=\"50\" font-size=\"14\" fill=\"#444\">" +
       xml_text(period + " \u2014 " + counted(d.hits, "hit", "hits") + " on " +
                std::to_string(d.heard.size()) + " of " +
                counted(static_cast<long>(l.slot_count), "frequency", "frequencies") + ", " +
                counted(passes_total, "pass", "passes") + ", " +
                counted(static_cast<long>(d.runs.size()), "run", "runs")) +
       "</text>\n";
  // The bin named here is the merged column: 4 s tally bins merged by two read as 8 s.
  s += "<text x=\"" + num(kLeft) + "\" y=\"68\" font-size=\"12\" fill=\"#666\">" +
       xml_text("occupancy: open replies per pass, per frequency and " +
                std::to_string(l.col_seconds) + " s bin") +
       "</text>\n";
  return s;
}

/// Plot: scanned and silent is pale grey; no passes at all is hatched.
std::string plot_layer(const BandLayout& l) {
  // The ids defined here, "gap" and "plot", are used by gaps_layer, cells_layer and legend_layer,
  // so they must be renamed together. The clip path cuts off the parts of outer columns that reach
  // beyond the time axis.
  const std::string area = "x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" +
                           num(l.plot_width) + "\" height=\"" + num(l.plot_height) + "\"";
  return "<defs><pattern id=\"gap\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ddd\"/>"
         "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#999\" stroke-width=\"2\"/></pattern>"
         "<clipPath id=\"plot\"><rect " +
         area + "/></clipPath></defs>\n<rect " + area + " fill=\"#f2f2ee\" stroke=\"#999\"/>\n";
}

/// The columns the scan was at work in: passes, a pass longer than a column,
/// or a hold (the scan kept on one frequency).
std::vector<bool> scanned_columns(const BandData& d, const BandLayout& l) {
  std::vector<bool> scanned(static_cast<std::size_t>(l.columns), false);
  for (int c = 0; c < l.columns; ++c) {
    const int from = c * l.merge;
    // The last column may have fewer than l.merge bins: with 7 bins merged by two, column 3 would
    // cover bins 6 and 7, and the cap leaves bin 6.
    const int to = std::min(d.used, (c + 1) * l.merge);
    bool busy = l.passes[static_cast<std::size_t>(c)] > 0;
    for (int b = from; !busy && b < to; ++b) busy = d.scanning[static_cast<std::size_t>(b)] != 0;
    // The costly search through the rows runs when neither passes nor the scanning marks showed
    // work. Without it a column filled by a hold alone would be hatched as a gap.
    for (std::size_t ri = 0; !busy && ri < l.rows.size(); ++ri)
      busy = l.rows[ri].heard && column_hits(l.rows[ri], from, to).air.ms > 0;
    scanned[static_cast<std::size_t>(c)] = busy;
  }
  return scanned;
}

/// Gaps: the columns the scan was not at work in, neighbours as one hatched rect.
std::string gaps_layer(const BandData& d, const BandLayout& l) {
  const std::vector<bool> scanned = scanned_columns(d, l);
  std::string s = "<g class=\"gaps\" clip-path=\"url(#plot)\">\n";
  // No step in the loop header: the body moves on by one scanned column, or to the end of a gap.
  for (int c = 0; c < l.columns;) {
    if (scanned[static_cast<std::size_t>(c)]) {
      ++c;
      continue;
    }
    int e = c;
    while (e < l.columns && !scanned[static_cast<std::size_t>(e)]) ++e;
    // Clamped to the plot although the clip path would hide the excess, so that w is the visible
    // width and the test below can drop slivers of half a pixel or less.
    const double x = std::max(kLeft, l.col_x(c));
    const double w = std::min(kPlotRight, l.col_x(e)) - x;
    if (w > 0.5) {
      // The tooltip gives the unclamped column edges in local time; e is the first column after
      // the gap, so its start is the gap's end.
      const int64_t a = l.origin + c * l.col_seconds + l.off;
      const int64_t b = l.origin + e * l.col_seconds + l.off;
      s += "<rect class=\"gap\" x=\"" + num(x) + "\" y=\"" + num(kTop) + "\" width=\"" + num(w) +
           "\" height=\"" + num(l.plot_height) + "\" fill=\"url(#gap)\"><title>no passes " +
           local_text(a, true) + " to " + local_text(b, true) + "</title></rect>\n";
    }
    c = e;
  }
  return s + "</g>\n";
}

/// Columns from..to - 1 of a row at one colour level: one rect.
struct Cell {
  // Half-open and never empty: cell_from starts it with one column, which is what lets the loop in
  // cells_layer advance.
  int from = 0;
  int to = 0;
  ColumnHits hits;  ///< its `busiest` the columns' busiest added up
  double passes = 0;
};

// Needs a column below l.columns; the last one is cut at d.used as in scanned_columns.
ColumnHits hits_in(const BandData& d, const BandLayout& l, const PictureRow& r, int column) {
  return column_hits(r, column * l.merge, std::min(d.used, (column + 1) * l.merge));
}

/// The cell from column `c`, whose hits are `first`, as far as the level holds.
Cell cell_from(const BandData& d, const BandLayout& l, const PictureRow& r, int c,
               const ColumnHits& first) {
  // The colour level of a column by its busiest frequency's occupancy.
  const auto level_of = [&](int column, const ColumnHits& h) {
    // A held column takes the top level whatever its replies, so it can share a cell with a
    // neighbour of full occupancy. cell_rect then shows the whole cell as full.
    if (h.air.ms > 0) return kLevels - 1;  // held: on air through the column
    return occupancy_level(h.busiest, l.passes[static_cast<std::size_t>(column)]);
  };
  const int level = level_of(c, first);
  Cell cell{c, c + 1, first, l.passes[static_cast<std::size_t>(c)]};
  // Levels are compared column by column, while the sums decide the final colour. The column that
  // ends the run is not taken in; cells_layer looks at it again as the start of the next cell.
  for (; cell.to < l.columns; ++cell.to) {
    const ColumnHits more = hits_in(d, l, r, cell.to);
    if (!more.any() || level_of(cell.to, more) != level) break;
    cell.hits.opens += more.opens;
    // Adding the columns' busiest counts beside their passes gives an average weighted by passes:
    // 2 of 4 and 2 of 4 make 4 of 8, still 50 %. The busiest frequency may differ from column to
    // column.
    cell.hits.busiest += more.busiest;
    cell.passes += l.passes[static_cast<std::size_t>(cell.to)];
    // Plain min and max are enough here, as both sides have passed any() and hold real readings.
    cell.hits.low = std::min(cell.hits.low, more.low);
    cell.hits.high = std::max(cell.hits.high, more.high);
    cell.hits.air.add(more.air);
  }
  return cell;
}

/// " Tower" for a row of one frequency the records named; "" otherwise.
std::string name_of(const PictureRow& r) {
  // The size is tested before the first element is read, so an empty heard_rows gives "".
  if (r.slots != 1 || r.heard_rows.size() != 1 || r.heard_rows[0]->name.empty()) return "";
  return " " + r.heard_rows[0]->name;
}

/// One cell's rect, coloured by its busiest frequency's occupancy, with its tooltip.
std::string cell_rect(const BandLayout& l, const PictureRow& r, std::size_t row, const Cell& c) {
  // A hold counts as full, and so does a cell without counted passes, which also avoids dividing
  // by zero. Otherwise 3 replies in 4 passes give 0.75, capped at 1 should replies outnumber
  // passes.
  const double occ =
      c.hits.air.ms > 0 || c.passes <= 0 ? 1.0 : std::min(1.0, c.hits.busiest / c.passes);
  const double x = l.col_x(c.from);
  // At least a pixel wide, so a short reply on a long time axis stays visible.
  const double w = std::max(1.0, l.col_x(c.to) - x);
  float lk = r.low_khz;
  float hk = r.high_khz;
  const std::string freq = r.slots == 1 ? freq_file_text(lk) + " MHz" + name_of(r)
                                        : freq_file_text(lk) + "-" + freq_file_text(hk) + " MHz (" +
                                              std::to_string(r.slots) + " frequencies)";
  const ColumnHits& h = c.hits;
  // The tooltip is joined first and escaped once as a whole. A cell with hold time but no replies
  // leaves out passes and occupancy. Passes are fractional per column, hence the rounding for the
  // text.
  return "<rect class=\"bin\" x=\"" + num(x) + "\" y=\"" + num(l.y_of(row)) + "\" width=\"" +
         num(w) + "\" height=\"" + num(cell_height(l)) + "\" fill=\"" + colour(occ) + "\"><title>" +
         xml_text(freq + "\n" + local_text(l.origin + c.from * l.col_seconds + l.off, true) +
                  " to " + local_text(l.origin + c.to * l.col_seconds + l.off, true) + "\n" +
                  (h.opens == 0
                       ? std::string("held, no new hit")
                       : counted(h.opens, "hit", "hits") + " in " +
                             counted(std::lround(c.passes), "pass", "passes") + ", occupancy " +
                             percent(occ) + (r.slots > 1 ? " (the busiest)" : "")) +
                  "\nreading " + reading(h.low, h.high) +
                  (h.air.ms > 0 ? "\n" + on_air_line(h.air) : "")) +
         "</title></rect>\n";
}

/// Occupancy cells: neighbours of one colour level merge into one rect.
std::string cells_layer(const BandData& d, const BandLayout& l) {
  std::string s = "<g class=\"bins\" clip-path=\"url(#plot)\">\n";
  for (std::size_t ri = 0; ri < l.rows.size(); ++ri) {
    const PictureRow& r = l.rows[ri];
    // Silent rows draw nothing and let the plot's pale grey show through.
    if (!r.heard) continue;
    for (int c = 0; c < l.columns;) {
      const ColumnHits first = hits_in(d, l, r, c);
      if (!first.any()) {
        ++c;
        continue;
      }
      const Cell cell = cell_from(d, l, r, c, first);
      s += cell_rect(l, r, ri, cell);
      c = cell.to;
    }
  }
  return s + "</g>\n";
}

/// Time axis: ticks over the period, the date under each midnight and the first tick.
std::string time_axis_layer(const BandData& d, const BandLayout& l) {
  // The floor of 60 s keeps the step at 10 s or more, even for an axis one second long.
  const int64_t tick = tick_interval(std::max<int64_t>(l.t1 - l.t0, 60));
  const double bottom = kTop + l.plot_height;
  std::string s = "<g font-size=\"12\" fill=\"#333\" text-anchor=\"middle\">\n";
  const int64_t l0 = l.t0 + l.off;
  bool dated = false;
  // Rounds the start up to a multiple of the tick in local time, so labels fall on round local
  // clock times: 1003 with a tick of 10 gives 1010, and 1010 stays. x_of wants UTC, so the offset
  // is taken off again.
  for (int64_t t = (l0 + tick - 1) / tick * tick; t <= l.t1 + l.off; t += tick) {
    const double x = l.x_of(t - l.off);
    s += "<line x1=\"" + num(x) + "\" y1=\"" + num(bottom) + "\" x2=\"" + num(x) + "\" y2=\"" +
         num(bottom + 5) + "\" stroke=\"#666\"/>\n";
    s += "<text x=\"" + num(x) + "\" y=\"" + num(bottom + 19) + "\">" + local_text(t, tick < 60) +
         "</text>\n";
    // With steps of a day or more each tick is a local midnight and carries its date.
    if (!dated || t % 86400 == 0) {
      s += "<text x=\"" + num(x) + "\" y=\"" + num(bottom + 34) + "\" fill=\"#666\">" +
           date_text(t) + "</text>\n";
      dated = true;
    }
  }
  s += "<text x=\"" + num(kLeft + l.plot_width / 2) + "\" y=\"" + num(bottom + 52) +
       "\" font-size=\"13\">local time (UTC" + iso_offset(std::chrono::minutes{d.offset_minutes}) +
       ")</text>\n</g>\n";
  return s;
}

/// The rows to label, in turn: the plan's ends, then the heard rows by their hits.
std::vector<std::size_t> label_order(const std::vector<PictureRow>& rows) {
  std::vector<std::size_t> order;
  // A row may appear twice, as an end and as heard, or when there is a single row.
  // frequency_axis_layer drops the repeat because it falls on the same y.
  if (!rows.empty()) order = {0, rows.size() - 1};
  std::vector<std::size_t> by_hits;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].heard) by_hits.push_back(i);
  }
  // Stable, so rows with equal hits keep the lower frequency first. With hits 5, 9, 5 in three
  // heard rows the whole order is 0, 2, 1, 0, 2.
  std::stable_sort(by_hits.begin(), by_hits.end(),
                   [&](std::size_t a, std::size_t b) { return rows[a].hits > rows[b].hits; });
  order.insert(order.end(), by_hits.begin(), by_hits.end());
  return order;
}

/// Frequency axis: the plan's ends, then the heard rows by their hits, never overlapping.
std::string frequency_axis_layer(const BandLayout& l) {
  std::vector<double> taken;
  std::string s = "<g class=\"freqs\" font-size=\"11\" fill=\"#222\" text-anchor=\"end\">\n";
  for (const std::size_t i : label_order(l.rows)) {
    const double y = l.y_of(i) + l.row_h / 2 + 4;
    // Labels are placed greedily, so earlier rows in label_order win the space. At a row height of
    // 2 the six rows on either side of a label lose theirs, being at most 12 pixels away.
    if (std::any_of(taken.begin(), taken.end(),
                    [y](double t) { return std::fabs(t - y) < kLabelSpacing; })) {
      continue;
    }
    taken.push_back(y);
    // A row shared by several frequencies is labelled with its lowest.
    float f = l.rows[i].low_khz;
    s += std::string("<text x=\"") + num(kLeft - 6) + "\" y=\"" + num(y) + "\"" +
         (l.rows[i].heard ? "" : " fill=\"#888\"") + ">" + freq_file_text(f) + "</text>\n";
  }
  s += "</g>\n";
  s += "<text transform=\"translate(16," + num(kTop + l.plot_height / 2) +
       ") rotate(-90)\" font-size=\"13\" text-anchor=\"middle\" fill=\"#333\">MHz</text>\n";
  return s;
}

/// Runs: a start line, an end line (dashed where no end record came), labelled.
std::string runs_layer(const BandData& d, const BandLayout& l) {
  std::string s = "<g class=\"runs\" font-size=\"11\">\n";
  for (const BandData::Run& r : d.runs) {
    // A run without from_start gets its end line alone.
    if (r.from_start) {
      const double x = l.x_of(r.start);
      s += "<line class=\"run-start\" x1=\"" + num(x) + "\" y1=\"" + num(kTop - 12) + "\" x2=\"" +
           num(x) + "\" y2=\"" + num(kTop + l.plot_height) +
           "\" stroke=\"#1a7f37\" stroke-width=\"2\"><title>" +
           xml_text("run " + std::to_string(r.number) + " started: " + r.plan) +
           "</title></line>\n";
      s += "<text x=\"" + num(x + 3) + "\" y=\"" + num(kTop - 4) + "\" fill=\"#1a7f37\">run " +
           std::to_string(r.number) + "</text>\n";
    }
    const double x = l.x_of(r.last);
    s += std::string("<line class=\"run-end\" x1=\"") + num(x) + "\" y1=\"" + num(kTop) +
         "\" x2=\"" + num(x) + "\" y2=\"" + num(kTop + l.plot_height + 8) +
         "\" stroke=\"#b42318\" stroke-width=\"2\"" + (r.ended ? "" : " stroke-dasharray=\"4 3\"") +
         "><title>" +
         xml_text("run " + std::to_string(r.number) + (r.ended ? " ended: " : " last record: ") +
                  r.ending + "; " + counted(r.passes, "pass", "passes") + ", " +
                  counted(r.hits, "hit", "hits")) +
         "</title></line>\n";
  }
  return s + "</g>\n";
}

/// Saves: ticks above the plot with the key's letter.
std::string saves_layer(const BandData& d, const BandLayout& l) {
  std::string s = "<g class=\"saves\" font-size=\"10\" fill=\"#0b5cad\" text-anchor=\"middle\">\n";
  for (const BandData::Save& v : d.saves) {
    const double x = l.x_of(v.when);
    // The group lets one title serve both the tick and its letter.
    s += "<g class=\"save\"><title>" +
         xml_text("save " + std::to_string(v.number) + ": " + v.action + " " +
                  (v.file.empty() ? std::string("(no name)") : v.file) + " at " +
                  local_text(v.when + l.off, true) + ", pass " + std::to_string(v.pass)) +
         "</title><line x1=\"" + num(x) + "\" y1=\"" + num(kTop - 30) + "\" x2=\"" + num(x) +
         "\" y2=\"" + num(kTop) + "\" stroke=\"#0b5cad\" stroke-width=\"1.5\"/><text x=\"" +
         num(x) + "\" y=\"" + num(kTop - 32) + "\">" + xml_text(v.action) + "</text></g>\n";
  }
  return s + "</g>\n";
}

/// Hits per frequency row, as bars beside the plot.
std::string bars_layer(const BandLayout& l) {
  // Starts at 1 so that the division below holds when the heard rows have holds but no hits.
  long most = 1;
  for (const PictureRow& r : l.rows) most = std::max(most, r.hits);
  const double bar_x = kPlotRight + kGap;
  // 60 pixels are kept free for the count written after the bar, leaving 140: with 120 hits as the
  // most, a row of 30 gets 35 pixels.
  const double bar_room = kBarWidth - 60;
  std::string s = "<text x=\"" + num(bar_x) + "\" y=\"" + num(kTop - 8) +
                  "\" font-size=\"13\" fill=\"#333\">hits per frequency</text>\n";
  s += "<g class=\"bars\" fill=\"#5577aa\">\n";
  for (std::size_t i = 0; i < l.rows.size(); ++i) {
    const PictureRow& r = l.rows[i];
    if (!r.heard) continue;
    const double w =
        std::max(1.0, static_cast<double>(r.hits) / static_cast<double>(most) * bar_room);
    float lk = r.low_khz;
    float hk = r.high_khz;
    s += "<rect class=\"bar\" x=\"" + num(bar_x) + "\" y=\"" + num(l.y_of(i)) + "\" width=\"" +
         num(w) + "\" height=\"" + num(cell_height(l)) + "\"><title>" +
         xml_text(
             (r.slots == 1 ? freq_file_text(lk) : freq_file_text(lk) + "-" + freq_file_text(hk)) +
             " MHz" + (r.slots == 1 ? name_of(r) : std::string()) + ": " +
             counted(r.hits, "hit", "hits") + ", " +
             (r.on_air.any() ? on_air_line(r.on_air) + ", " : "") + "reading " +
             reading(r.low, r.high)) +
         "</title></rect>\n";
    // Counts are set in 11 pixel type, so lower rows would make them overlap; the tooltip still
    // has the number.
    if (l.row_h >= 11) {
      s += "<text class=\"count\" x=\"" + num(bar_x + w + 4) + "\" y=\"" +
           num(l.y_of(i) + l.row_h / 2 + 4) + "\" font-size=\"11\" fill=\"#333\">" +
           std::to_string(r.hits) + "</text>\n";
    }
  }
  return s + "</g>\n";
}

/// A legend entry of a line mark at `at` in `colour`, of `width`, and its words.
std::string legend_line(double at, double ly, const char* stroke, const char* width,
                        const char* words) {
  // The words go in unescaped, so callers must pass text without markup characters. `at` counts
  // from the plot's left edge.
  return "<line x1=\"" + num(kLeft + at) + "\" y1=\"" + num(ly) + "\" x2=\"" + num(kLeft + at) +
         "\" y2=\"" + num(ly + 14) + "\" stroke=\"" + stroke + "\" stroke-width=\"" + width +
         "\"/><text x=\"" + num(kLeft + at + 6) + "\" y=\"" + num(ly + 11) + "\">" + words +
         "</text>\n";
}

/// Legend: occupancy colours, silent and no passes.
std::string legend_layer(const BandLayout& l) {
  // Clears the axis title, whose baseline is 52 pixels below the plot. The lowest legend text
  // lands at 94, within the frame's kBottom of 100, so moving it down needs a larger kBottom.
  const double ly = kTop + l.plot_height + 66;
  std::string s = "<g font-size=\"12\" fill=\"#333\">\n<text x=\"" + num(kLeft) + "\" y=\"" +
                  num(ly + 11) + "\">occupancy</text>\n";
  for (int v = 0; v < kLevels; ++v) {
    // Swatches show the middle of each tenth, 5 % to 95 %, while cells are coloured by their exact
    // occupancy. Ten of 24 pixels make the 240 that places the "100 %" label; changing kLevels
    // means changing that too.
    s += "<rect x=\"" + num(kLeft + 76 + v * 24) + "\" y=\"" + num(ly) +
         "\" width=\"24\" height=\"14\" fill=\"" + colour((v + 0.5) / kLevels) + "\"/>\n";
  }
  s += "<text x=\"" + num(kLeft + 76) + "\" y=\"" + num(ly + 28) + "\">0 %</text>\n";
  s += "<text x=\"" + num(kLeft + 76 + 240) + "\" y=\"" + num(ly + 28) +
       "\" text-anchor=\"end\">100 %</text>\n";
  s += "<rect x=\"" + num(kLeft + 340) + "\" y=\"" + num(ly) +
       "\" width=\"24\" height=\"14\" fill=\"#f2f2ee\" stroke=\"#999\"/><text x=\"" +
       num(kLeft + 370) + "\" y=\"" + num(ly + 11) + "\">scanned, silent</text>\n";
  s += "<rect x=\"" + num(kLeft + 480) + "\" y=\"" + num(ly) +
       "\" width=\"24\" height=\"14\" fill=\"url(#gap)\"/><text x=\"" + num(kLeft + 510) +
       "\" y=\"" + num(ly + 11) + "\">no passes</text>\n";
  s += legend_line(600, ly, "#1a7f37", "2", "run start");
  s += legend_line(690, ly, "#b42318", "2", "end (dashed: none)");
  s += legend_line(830, ly, "#0b5cad", "1.5", "save");
  return s + "</g>\n";
}

}  // namespace

// SVG paints later elements over earlier ones, so the plot's background must precede gaps and
// cells, and the run lines must follow the cells they cross. An empty BandData still gives a
// complete document titled "no run".
std::string band_svg(const BandData& d) {
  const BandLayout l = band_layout(d);
  return document_start(l) + title_layer(d, l) + plot_layer(l) + gaps_layer(d, l) +
         cells_layer(d, l) + time_axis_layer(d, l) + frequency_axis_layer(l) + runs_layer(d, l) +
         saves_layer(d, l) + bars_layer(l) + legend_layer(l) + "</svg>\n";
}

}  // namespace korvel
