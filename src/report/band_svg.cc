#include "report/band_svg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/iso_time.h"
#include "log/freq_text.h"
#include "report/counted.h"
#include "report/on_air.h"
#include "report/s_units.h"
#include "report/xml_text.h"

namespace korvel {
namespace {

constexpr double kWidth = 1280;
constexpr double kLeft = 96;
constexpr double kTop = 96;  ///< title, subtitle and the save ticks
constexpr double kBarWidth = 200;
constexpr double kGap = 24;
constexpr double kBottom = 100;
constexpr double kPlotRight = kWidth - kBarWidth - kGap - 16;
constexpr double kLabelSpacing = 13;
constexpr int kLevels = 10;  ///< occupancy colours: equal neighbours merge into one cell

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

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
  const int i = std::min(static_cast<int>(t), 3);
  const double f = t - i;
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x",
                static_cast<int>(stops[i][0] + f * (stops[i + 1][0] - stops[i][0])),
                static_cast<int>(stops[i][1] + f * (stops[i + 1][1] - stops[i][1])),
                static_cast<int>(stops[i][2] + f * (stops[i + 1][2] - stops[i][2])));
  return text;
}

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

std::string reading(float low, float high) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f-%.0f %% (%s-%s)", static_cast<double>(low),
                static_cast<double>(high), s_units(low).c_str(), s_units(high).c_str());
  return text;
}

/// One frequency row of the picture (a pixel row may hold several frequencies).
struct Row {
  float low_khz = 0;
  float high_khz = 0;
  int slots = 0;  ///< frequencies in it
  long hits = 0;
  float low = 0;
  float high = 0;
  bool heard = false;
  OnAir on_air;  ///< of its frequencies' holds
  std::vector<const BandRow*> heard_rows;
};

/// The hits of a row in one column: all of them, its busiest frequency's, the readings.
struct ColumnHits {
  uint32_t opens = 0;
  uint32_t busiest = 0;
  float low = 0;
  float high = 0;
  OnAir air;
  bool any() const { return opens > 0 || air.ms > 0; }
};

/// Whether a frequency was held in bin i: on air through it.
bool held_in(const BandRow& f, std::size_t i) {
  return !f.on_air.empty() && f.on_air[i].ms > 0;
}

/// The bins from..to - 1 of a row's frequencies, added up.
ColumnHits column_hits(const Row& r, int from, int to) {
  ColumnHits h;
  for (const BandRow* f : r.heard_rows) {
    uint32_t own = 0;
    for (int b = from; b < to; ++b) {
      const auto i = static_cast<std::size_t>(b);
      const uint32_t o = f->opens[i];
      if (o == 0 && !held_in(*f, i)) continue;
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
  if (a.holds == 0) return on_air_text(a.ms) + " on air in a hold begun before";
  return on_air_text(a.ms) + " on air in " + counted(a.holds, "hold", "holds");
}

}  // namespace

std::string band_svg(const BandData& d) {
  // Every frequency scanned or heard has its place; a range's are evenly spaced.
  std::vector<float> slots(d.planned.begin(), d.planned.end());
  for (const auto& [khz, r] : d.heard) slots.push_back(khz);
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  const std::size_t n = std::max<std::size_t>(slots.size(), 1);
  const double plot_height = std::clamp(static_cast<double>(n) * 16.0, 160.0, 800.0);
  const std::size_t row_count = std::min<std::size_t>(n, static_cast<std::size_t>(plot_height / 2));
  const double row_h = plot_height / static_cast<double>(row_count);
  std::vector<Row> rows(row_count);
  const auto row_of_slot = [&](std::size_t i) { return i * row_count / n; };
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Row& r = rows[row_of_slot(i)];
    if (r.slots == 0) r.low_khz = slots[i];
    r.high_khz = slots[i];
    ++r.slots;
    if (const auto h = d.heard.find(slots[i]); h != d.heard.end()) {
      r.low = r.heard ? std::min(r.low, h->second.low_all) : h->second.low_all;
      r.high = r.heard ? std::max(r.high, h->second.high_all) : h->second.high_all;
      r.heard = true;
      r.hits += h->second.hits;
      r.on_air.add(h->second.on_air_all);
      r.heard_rows.push_back(&h->second);
    }
  }
  const double plot_width = kPlotRight - kLeft;
  const double height = kTop + plot_height + kBottom;
  const int64_t off = int64_t{d.offset_minutes} * 60;
  const int64_t t0 = d.first;
  const int64_t t1 = std::max(d.last, d.first + 1);
  const auto x_of = [&](int64_t utc) {
    return kLeft + static_cast<double>(utc - t0) / static_cast<double>(t1 - t0) * plot_width;
  };
  const auto y_of = [&](std::size_t row) {
    return kTop + static_cast<double>(row_count - 1 - row) * row_h;
  };

  // Columns: the tally's bins, merged until the cells fit the budget.
  int merge = 1;
  // Cells as drawn at m bins a column: a new cell where the colour level changes.
  const auto cells_at = [&](int m) {
    const int cols = (d.used + m - 1) / m;
    std::vector<double> col_passes(static_cast<std::size_t>(cols), 0);
    for (int b = 0; b < d.used; ++b)
      col_passes[static_cast<std::size_t>(b / m)] += d.passes[static_cast<std::size_t>(b)];
    std::vector<uint32_t> opens(static_cast<std::size_t>(cols));
    long cells = 0;
    for (const Row& r : rows) {
      if (!r.heard) continue;
      std::fill(opens.begin(), opens.end(), 0);
      // A row of several frequencies shows its busiest: a beacon keeps its colour.
      for (const BandRow* h : r.heard_rows) {
        std::vector<uint32_t> own(opens.size(), 0);
        for (int b = 0; b < d.used; ++b) {
          own[static_cast<std::size_t>(b / m)] += h->opens[static_cast<std::size_t>(b)];
        }
        for (std::size_t i = 0; i < own.size(); ++i) opens[i] = std::max(opens[i], own[i]);
      }
      int before = -1;
      for (int c = 0; c < cols; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const double p = col_passes[i];
        const int level =
            opens[i] == 0
                ? -1
                : std::min(kLevels - 1,
                           static_cast<int>((p > 0 ? std::min(1.0, opens[i] / p) : 1.0) * kLevels));
        if (level >= 0 && level != before) ++cells;
        before = level;
      }
    }
    return cells;
  };
  while (merge < d.used && cells_at(merge) > kMostCells) merge *= 2;
  const int columns = std::max(1, (d.used + merge - 1) / merge);
  const int64_t col_seconds = d.bin_seconds * merge;
  std::vector<double> passes(static_cast<std::size_t>(columns), 0);
  for (int b = 0; b < d.used; ++b)
    passes[static_cast<std::size_t>(b / merge)] += d.passes[static_cast<std::size_t>(b)];

  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
       num(height) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(height) +
       "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  // Title: the plan (each run's when they differ) and the period.
  std::string plan = d.runs.empty() ? "no run" : d.runs.front().plan;
  if (d.plans_differ) plan += " and other plans (" + std::to_string(d.runs.size()) + " runs)";
  s += "<text x=\"" + num(kLeft) + "\" y=\"28\" font-size=\"20\" font-weight=\"bold\">" +
       xml_text("Band activity: " + plan) + "</text>\n";
  long passes_total = 0;
  for (const auto& r : d.runs) passes_total += r.passes;
  const std::string period = date_text(t0 + off) + " " + local_text(t0 + off, true) + " to " +
                             date_text(d.last + off) + " " + local_text(d.last + off, true) +
                             " (UTC" + iso_offset(std::chrono::minutes{d.offset_minutes}) + ")";
  s += "<text x=\"" + num(kLeft) + "\" y=\"50\" font-size=\"14\" fill=\"#444\">" +
       xml_text(period + " \u2014 " + counted(d.hits, "hit", "hits") + " on " +
                std::to_string(d.heard.size()) + " of " +
                counted(static_cast<long>(slots.size()), "frequency", "frequencies") + ", " +
                counted(passes_total, "pass", "passes") + ", " +
                counted(static_cast<long>(d.runs.size()), "run", "runs")) +
       "</text>\n";
  s += "<text x=\"" + num(kLeft) + "\" y=\"68\" font-size=\"12\" fill=\"#666\">" +
       xml_text("occupancy: open replies per pass, per frequency and " +
                std::to_string(col_seconds) + " s bin") +
       "</text>\n";

  // Plot: scanned and silent is pale grey; no passes at all is hatched.
  s += "<defs><pattern id=\"gap\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
       "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ddd\"/>"
       "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#999\" stroke-width=\"2\"/></pattern>"
       "<clipPath id=\"plot\"><rect x=\"" +
       num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(plot_width) + "\" height=\"" +
       num(plot_height) + "\"/></clipPath></defs>\n";
  s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(plot_width) +
       "\" height=\"" + num(plot_height) + "\" fill=\"#f2f2ee\" stroke=\"#999\"/>\n";
  const auto col_x = [&](int c) { return x_of(d.origin + c * col_seconds); };
  // Passes longer than a column and holds (the scan kept on one frequency) leave no gap.
  std::vector<bool> scanned(static_cast<std::size_t>(columns), false);
  for (int c = 0; c < columns; ++c) {
    const int from = c * merge;
    const int to = std::min(d.used, (c + 1) * merge);
    bool busy = passes[static_cast<std::size_t>(c)] > 0;
    for (int b = from; !busy && b < to; ++b) busy = d.scanning[static_cast<std::size_t>(b)] != 0;
    for (std::size_t ri = 0; !busy && ri < rows.size(); ++ri)
      busy = rows[ri].heard && column_hits(rows[ri], from, to).air.ms > 0;
    scanned[static_cast<std::size_t>(c)] = busy;
  }
  s += "<g class=\"gaps\" clip-path=\"url(#plot)\">\n";
  for (int c = 0; c < columns;) {
    if (scanned[static_cast<std::size_t>(c)]) {
      ++c;
      continue;
    }
    int e = c;
    while (e < columns && !scanned[static_cast<std::size_t>(e)]) ++e;
    const double x = std::max(kLeft, col_x(c));
    const double w = std::min(kPlotRight, col_x(e)) - x;
    if (w > 0.5) {
      const int64_t a = d.origin + c * col_seconds + off;
      const int64_t b = d.origin + e * col_seconds + off;
      s += "<rect class=\"gap\" x=\"" + num(x) + "\" y=\"" + num(kTop) + "\" width=\"" + num(w) +
           "\" height=\"" + num(plot_height) + "\" fill=\"url(#gap)\"><title>no passes " +
           local_text(a, true) + " to " + local_text(b, true) + "</title></rect>\n";
    }
    c = e;
  }
  s += "</g>\n";

  // Occupancy cells: neighbours of one colour level merge into one rect.
  s += "<g class=\"bins\" clip-path=\"url(#plot)\">\n";
  for (std::size_t ri = 0; ri < rows.size(); ++ri) {
    const Row& r = rows[ri];
    if (!r.heard) continue;
    const auto hits_in = [&](int col) {
      return column_hits(r, col * merge, std::min(d.used, (col + 1) * merge));
    };
    // The colour level of a column by its busiest frequency's occupancy.
    const auto level_of = [&](int col, const ColumnHits& h) {
      if (h.air.ms > 0) return kLevels - 1;  // held: on air through the column
      const uint32_t busiest = h.busiest;
      const double p = passes[static_cast<std::size_t>(col)];
      const double occupancy = p > 0 ? std::min(1.0, busiest / p) : 1.0;
      return std::min(kLevels - 1, static_cast<int>(occupancy * kLevels));
    };
    int c = 0;
    while (c < columns) {
      const ColumnHits first = hits_in(c);
      if (!first.any()) {
        ++c;
        continue;
      }
      const int level = level_of(c, first);
      uint32_t total = first.opens;
      uint32_t total_busiest = first.busiest;
      float low = first.low;
      float high = first.high;
      OnAir air = first.air;
      double pass_sum = passes[static_cast<std::size_t>(c)];
      int e = c + 1;
      for (; e < columns; ++e) {
        const ColumnHits more = hits_in(e);
        if (!more.any() || level_of(e, more) != level) break;
        total += more.opens;
        total_busiest += more.busiest;
        pass_sum += passes[static_cast<std::size_t>(e)];
        low = std::min(low, more.low);
        high = std::max(high, more.high);
        air.add(more.air);
      }
      const double occ =
          air.ms > 0 || pass_sum <= 0 ? 1.0 : std::min(1.0, total_busiest / pass_sum);
      const double x = col_x(c);
      const double w = std::max(1.0, col_x(e) - x);
      float lk = r.low_khz;
      float hk = r.high_khz;
      const std::string freq = r.slots == 1
                                   ? freq_file_text(lk) + " MHz"
                                   : freq_file_text(lk) + "-" + freq_file_text(hk) + " MHz (" +
                                         std::to_string(r.slots) + " frequencies)";
      s += "<rect class=\"bin\" x=\"" + num(x) + "\" y=\"" + num(y_of(ri)) + "\" width=\"" +
           num(w) + "\" height=\"" + num(std::max(row_h - (row_h >= 6 ? 1 : 0), 1.0)) +
           "\" fill=\"" + colour(occ) + "\"><title>" +
           xml_text(
               freq + "\n" + local_text(d.origin + c * col_seconds + off, true) + " to " +
               local_text(d.origin + e * col_seconds + off, true) + "\n" +
               (total == 0 ? std::string("held, no new hit")
                           : counted(total, "hit", "hits") + " in " +
                                 counted(std::lround(pass_sum), "pass", "passes") + ", occupancy " +
                                 percent(occ) + (r.slots > 1 ? " (the busiest)" : "")) +
               "\nreading " + reading(low, high) + (air.ms > 0 ? "\n" + on_air_line(air) : "")) +
           "</title></rect>\n";
      c = e;
    }
  }
  s += "</g>\n";

  // Time axis: ticks over the period, the date under each midnight and the first tick.
  const int64_t tick = tick_interval(std::max<int64_t>(t1 - t0, 60));
  s += "<g font-size=\"12\" fill=\"#333\" text-anchor=\"middle\">\n";
  const int64_t l0 = t0 + off;
  bool dated = false;
  for (int64_t t = (l0 + tick - 1) / tick * tick; t <= t1 + off; t += tick) {
    const double x = x_of(t - off);
    s += "<line x1=\"" + num(x) + "\" y1=\"" + num(kTop + plot_height) + "\" x2=\"" + num(x) +
         "\" y2=\"" + num(kTop + plot_height + 5) + "\" stroke=\"#666\"/>\n";
    s += "<text x=\"" + num(x) + "\" y=\"" + num(kTop + plot_height + 19) + "\">" +
         local_text(t, tick < 60) + "</text>\n";
    if (!dated || t % 86400 == 0) {
      s += "<text x=\"" + num(x) + "\" y=\"" + num(kTop + plot_height + 34) + "\" fill=\"#666\">" +
           date_text(t) + "</text>\n";
      dated = true;
    }
  }
  s += "<text x=\"" + num(kLeft + plot_width / 2) + "\" y=\"" + num(kTop + plot_height + 52) +
       "\" font-size=\"13\">local time (UTC" + iso_offset(std::chrono::minutes{d.offset_minutes}) +
       ")</text>\n</g>\n";

  // Frequency axis: the plan's ends, then the heard rows by their hits, never overlapping.
  std::vector<std::size_t> order;
  if (!rows.empty()) order = {0, rows.size() - 1};
  std::vector<std::size_t> by_hits;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].heard) by_hits.push_back(i);
  }
  std::stable_sort(by_hits.begin(), by_hits.end(),
                   [&](std::size_t a, std::size_t b) { return rows[a].hits > rows[b].hits; });
  order.insert(order.end(), by_hits.begin(), by_hits.end());
  std::vector<double> taken;
  s += "<g class=\"freqs\" font-size=\"11\" fill=\"#222\" text-anchor=\"end\">\n";
  for (const std::size_t i : order) {
    const double y = y_of(i) + row_h / 2 + 4;
    if (std::any_of(taken.begin(), taken.end(),
                    [y](double t) { return std::fabs(t - y) < kLabelSpacing; })) {
      continue;
    }
    taken.push_back(y);
    float f = rows[i].low_khz;
    s += std::string("<text x=\"") + num(kLeft - 6) + "\" y=\"" + num(y) + "\"" +
         (rows[i].heard ? "" : " fill=\"#888\"") + ">" + freq_file_text(f) + "</text>\n";
  }
  s += "</g>\n";
  s += "<text transform=\"translate(16," + num(kTop + plot_height / 2) +
       ") rotate(-90)\" font-size=\"13\" text-anchor=\"middle\" fill=\"#333\">MHz</text>\n";

  // Runs: a start line, an end line (dashed where no end record came), labelled.
  s += "<g class=\"runs\" font-size=\"11\">\n";
  for (const BandData::Run& r : d.runs) {
    if (r.from_start) {
      const double x = x_of(r.start);
      s += "<line class=\"run-start\" x1=\"" + num(x) + "\" y1=\"" + num(kTop - 12) + "\" x2=\"" +
           num(x) + "\" y2=\"" + num(kTop + plot_height) +
           "\" stroke=\"#1a7f37\" stroke-width=\"2\"><title>" +
           xml_text("run " + std::to_string(r.number) + " started: " + r.plan) +
           "</title></line>\n";
      s += "<text x=\"" + num(x + 3) + "\" y=\"" + num(kTop - 4) + "\" fill=\"#1a7f37\">run " +
           std::to_string(r.number) + "</text>\n";
    }
    const double x = x_of(r.last);
    s += std::string("<line class=\"run-end\" x1=\"") + num(x) + "\" y1=\"" + num(kTop) +
         "\" x2=\"" + num(x) + "\" y2=\"" + num(kTop + plot_height + 8) +
         "\" stroke=\"#b42318\" stroke-width=\"2\"" + (r.ended ? "" : " stroke-dasharray=\"4 3\"") +
         "><title>" +
         xml_text("run " + std::to_string(r.number) + (r.ended ? " ended: " : " last record: ") +
                  r.ending + "; " + counted(r.passes, "pass", "passes") + ", " +
                  counted(r.hits, "hit", "hits")) +
         "</title></line>\n";
  }
  s += "</g>\n";
  // Saves: ticks above the plot with the key's letter.
  s += "<g class=\"saves\" font-size=\"10\" fill=\"#0b5cad\" text-anchor=\"middle\">\n";
  for (const BandData::Save& v : d.saves) {
    const double x = x_of(v.when);
    s += "<g class=\"save\"><title>" +
         xml_text("save " + std::to_string(v.number) + ": " + v.action + " " +
                  (v.file.empty() ? std::string("(no name)") : v.file) + " at " +
                  local_text(v.when + off, true) + ", pass " + std::to_string(v.pass)) +
         "</title><line x1=\"" + num(x) + "\" y1=\"" + num(kTop - 30) + "\" x2=\"" + num(x) +
         "\" y2=\"" + num(kTop) + "\" stroke=\"#0b5cad\" stroke-width=\"1.5\"/><text x=\"" +
         num(x) + "\" y=\"" + num(kTop - 32) + "\">" + xml_text(v.action) + "</text></g>\n";
  }
  s += "</g>\n";

  // Hits per frequency row, as bars beside the plot.
  long most = 1;
  for (const Row& r : rows) most = std::max(most, r.hits);
  const double bar_x = kPlotRight + kGap;
  const double bar_room = kBarWidth - 60;
  s += "<text x=\"" + num(bar_x) + "\" y=\"" + num(kTop - 8) +
       "\" font-size=\"13\" fill=\"#333\">hits per frequency</text>\n";
  s += "<g class=\"bars\" fill=\"#5577aa\">\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    if (!r.heard) continue;
    const double w =
        std::max(1.0, static_cast<double>(r.hits) / static_cast<double>(most) * bar_room);
    float lk = r.low_khz;
    float hk = r.high_khz;
    s += "<rect class=\"bar\" x=\"" + num(bar_x) + "\" y=\"" + num(y_of(i)) + "\" width=\"" +
         num(w) + "\" height=\"" + num(std::max(row_h - (row_h >= 6 ? 1 : 0), 1.0)) + "\"><title>" +
         xml_text(
             (r.slots == 1 ? freq_file_text(lk) : freq_file_text(lk) + "-" + freq_file_text(hk)) +
             " MHz: " + counted(r.hits, "hit", "hits") + ", " +
             (r.on_air.any() ? on_air_line(r.on_air) + ", " : "") + "reading " +
             reading(r.low, r.high)) +
         "</title></rect>\n";
    if (row_h >= 11) {
      s += "<text class=\"count\" x=\"" + num(bar_x + w + 4) + "\" y=\"" +
           num(y_of(i) + row_h / 2 + 4) + "\" font-size=\"11\" fill=\"#333\">" +
           std::to_string(r.hits) + "</text>\n";
    }
  }
  s += "</g>\n";

  // Legend: occupancy colours, silent and no passes.
  const double ly = kTop + plot_height + 66;
  s += "<g font-size=\"12\" fill=\"#333\">\n<text x=\"" + num(kLeft) + "\" y=\"" + num(ly + 11) +
       "\">occupancy</text>\n";
  for (int v = 0; v < kLevels; ++v) {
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
  s += "<line x1=\"" + num(kLeft + 600) + "\" y1=\"" + num(ly) + "\" x2=\"" + num(kLeft + 600) +
       "\" y2=\"" + num(ly + 14) + "\" stroke=\"#1a7f37\" stroke-width=\"2\"/><text x=\"" +
       num(kLeft + 606) + "\" y=\"" + num(ly + 11) + "\">run start</text>\n";
  s += "<line x1=\"" + num(kLeft + 690) + "\" y1=\"" + num(ly) + "\" x2=\"" + num(kLeft + 690) +
       "\" y2=\"" + num(ly + 14) + "\" stroke=\"#b42318\" stroke-width=\"2\"/><text x=\"" +
       num(kLeft + 696) + "\" y=\"" + num(ly + 11) + "\">end (dashed: none)</text>\n";
  s += "<line x1=\"" + num(kLeft + 830) + "\" y1=\"" + num(ly) + "\" x2=\"" + num(kLeft + 830) +
       "\" y2=\"" + num(ly + 14) + "\" stroke=\"#0b5cad\" stroke-width=\"1.5\"/><text x=\"" +
       num(kLeft + 836) + "\" y=\"" + num(ly + 11) + "\">save</text>\n";
  s += "</g>\n</svg>\n";
  return s;
}

}  // namespace korvel
