#include "report/activity_svg.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "base/iso_time.h"
#include "log/freq_text.h"
#include "report/plan_text.h"
#include "report/xml_text.h"

namespace korvel {
namespace {

constexpr double kWidth = 1280;
constexpr double kLeft = 96;       ///< room for the MHz labels
constexpr double kTop = 78;        ///< title and subtitle
constexpr double kBarWidth = 210;  ///< the hit-count bars on the right
constexpr double kGap = 24;
constexpr double kBottom = 96;  ///< time labels and the colour legend
constexpr double kPlotRight = kWidth - kBarWidth - kGap - 16;
constexpr double kInnerMargin = 5;
constexpr double kLabelSpacing = 13;       ///< least distance between two frequency labels
constexpr std::size_t kBusiestNamed = 12;  ///< busiest frequencies named beside thin bars
constexpr std::size_t kFlushAt =
    std::size_t{64} * 1024;  ///< bytes of marks held before they are written

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

/// A reading of 0..100 as a colour from dark blue through green to yellow and red
/// (below 0 and not a number as 0, above 100 as 100).
std::string colour(float smeter) {
  static const double stops[][3] = {
      {40, 30, 120}, {30, 110, 200}, {30, 170, 120}, {200, 200, 40}, {230, 60, 30}};
  const double reading = std::isnan(smeter) ? 0.0 : static_cast<double>(smeter);
  const double t = std::clamp(reading, 0.0, 100.0) / 100.0 * 4.0;
  const int i = std::min(static_cast<int>(t), 3);
  const double f = t - i;
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x",
                static_cast<int>(stops[i][0] + f * (stops[i + 1][0] - stops[i][0])),
                static_cast<int>(stops[i][1] + f * (stops[i + 1][1] - stops[i][1])),
                static_cast<int>(stops[i][2] + f * (stops[i + 1][2] - stops[i][2])));
  return text;
}

/// A tick interval that gives 5 to 12 ticks over `span` seconds.
int64_t tick_interval(int64_t span) {
  static const int64_t steps[] = {10,    30,    60,     120,    300,     600,
                                  900,   1800,  3600,   7200,   10800,   21600,
                                  43200, 86400, 172800, 604800, 1209600, 2592000};
  for (const int64_t s : steps) {
    if (span / s <= 12) return s;
  }
  return steps[std::size(steps) - 1];
}

std::string clock_text(int64_t local, bool seconds) {
  const std::chrono::seconds t{local};
  return seconds ? iso_time_of_day(t)
                 : iso_time_of_day(std::chrono::floor<std::chrono::minutes>(t));
}

std::string date_text(int64_t local) {
  return iso_date(
      std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{local}}));
}

std::string offset_text(int minutes) {
  return "UTC" + iso_offset(std::chrono::minutes{minutes});
}

}  // namespace

void ActivityTally::hit(const JournalHit& h, const std::string&) {
  if (marks.empty()) first = h.when;
  last = h.when;
  // Seconds from the first: 68 years either way, far more than any journal holds.
  const int64_t since = std::clamp<int64_t>(h.when.utc - first.utc, INT32_MIN, INT32_MAX);
  marks.push_back({static_cast<int32_t>(since), h.khz, h.smeter});
  ++per_frequency[h.khz];
}

std::string activity_svg(const Selected& selected) {
  ActivityTally tally;
  for (const JournalHit& h : selected.hits) tally.hit(h, selected.mode);
  std::ostringstream out;
  write_activity_svg(tally, selected, out);
  return out.str();
}

void write_activity_svg(const ActivityTally& tally, const Selected& selected, std::ostream& out) {
  const std::map<float, long>& per_frequency = tally.per_frequency;
  std::vector<float> rows;
  rows.reserve(per_frequency.size());
  for (const auto& [khz, n] : per_frequency) rows.push_back(khz);
  std::map<float, std::size_t> row_of;
  for (std::size_t i = 0; i < rows.size(); ++i) row_of[rows[i]] = i;
  const std::size_t n = std::max<std::size_t>(rows.size(), 1);

  const double plot_height = std::clamp(static_cast<double>(n) * 16.0, 160.0, 1400.0);
  const double row_h = plot_height / static_cast<double>(n);
  const double height = kTop + plot_height + kBottom;
  const double plot_width = kPlotRight - kLeft;

  int64_t t0 = 0;
  int64_t t1 = 1;
  int offset = 0;
  if (!tally.marks.empty()) {
    t0 = tally.first.utc;
    t1 = tally.first.utc;
    for (const ActivityTally::Mark& h : tally.marks) {
      t0 = std::min(t0, tally.first.utc + h.since_first);
      t1 = std::max(t1, tally.first.utc + h.since_first);
    }
    offset = tally.first.offset_minutes;
  }
  const int64_t tick = tick_interval(std::max<int64_t>(t1 - t0, 60));
  // The axis runs over whole ticks around the hits, in local time.
  const int64_t local0 = t0 + offset * int64_t{60};
  const int64_t local1 = t1 + offset * int64_t{60};
  const int64_t axis0 =
      static_cast<int64_t>(std::floor(static_cast<double>(local0) / static_cast<double>(tick))) *
      tick;
  int64_t axis1 =
      static_cast<int64_t>(std::ceil(static_cast<double>(local1) / static_cast<double>(tick))) *
      tick;
  if (axis1 <= axis0) axis1 = axis0 + tick;
  // A little room inside the frame, so marks at either end show whole.
  const double inner_left = kLeft + kInnerMargin;
  const double inner_width = plot_width - 2 * kInnerMargin;
  const auto x_of_local = [&](int64_t local) {
    return inner_left +
           static_cast<double>(local - axis0) / static_cast<double>(axis1 - axis0) * inner_width;
  };
  const auto x_of = [&](int64_t utc) { return x_of_local(utc + offset * int64_t{60}); };
  // The highest frequency on top, as on a band chart.
  const auto y_of = [&](std::size_t row) {
    return kTop + static_cast<double>(n - 1 - row) * row_h;
  };

  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
       num(height) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(height) +
       "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

  // Title: the plan and the period.
  const std::string plan = selected.runs.empty() ? "no run" : plan_text(*selected.runs.front());
  std::string period = "no hits";
  if (!tally.marks.empty()) {
    period = tally.first.date + " " + tally.first.time + " to " + tally.last.date + " " +
             tally.last.time + " (" + offset_text(offset) + ")";
  }
  s += "<text x=\"" + num(kLeft) + "\" y=\"30\" font-size=\"20\" font-weight=\"bold\">" +
       xml_text("Band activity: " + plan) + "</text>\n";
  s += "<text x=\"" + num(kLeft) + "\" y=\"54\" font-size=\"14\" fill=\"#444\">" +
       xml_text(
           period + " \u2014 " + std::to_string(tally.marks.size()) + " hits on " +
           std::to_string(rows.size()) + (rows.size() == 1 ? " frequency, " : " frequencies, ") +
           std::to_string(selected.runs.size()) + " run" + (selected.runs.size() == 1 ? "" : "s")) +
       "</text>\n";

  // Plot background, alternate row shading when rows are tall enough to see it.
  s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(plot_width) +
       "\" height=\"" + num(plot_height) + "\" fill=\"#f7f7f4\" stroke=\"#999\"/>\n";
  if (row_h >= 6) {
    s += "<g fill=\"#ecece6\">\n";
    for (std::size_t i = 1; i < rows.size(); i += 2) {
      s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(y_of(i)) + "\" width=\"" + num(plot_width) +
           "\" height=\"" + num(row_h) + "\"/>\n";
    }
    s += "</g>\n";
  }

  // Time axis: grid lines, clock labels, the date under the first tick of each day.
  s += "<g font-size=\"12\" fill=\"#333\" text-anchor=\"middle\">\n";
  std::string last_date;
  for (int64_t t = axis0; t <= axis1; t += tick) {
    const double x = x_of_local(t);
    s += "<line x1=\"" + num(x) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(x) + "\" y2=\"" +
         num(kTop + plot_height + 5) + "\" stroke=\"#ccc\" stroke-width=\"1\"/>\n";
    s += "<text x=\"" + num(x) + "\" y=\"" + num(kTop + plot_height + 19) + "\">" +
         clock_text(t, tick < 60) + "</text>\n";
    // The date under each midnight, and under the first tick unless a midnight is near.
    const std::string date = date_text(t);
    const bool midnight = t % 86400 == 0;
    const bool first_far = t == axis0 && static_cast<double>(86400 - axis0 % 86400) * plot_width /
                                                 static_cast<double>(axis1 - axis0) >=
                                             90;
    if (date != last_date && (midnight || first_far)) {
      s += "<text x=\"" + num(x) + "\" y=\"" + num(kTop + plot_height + 34) + "\" fill=\"#666\">" +
           date + "</text>\n";
      last_date = date;
    }
  }
  s += "<text x=\"" + num(kLeft + plot_width / 2) + "\" y=\"" + num(kTop + plot_height + 52) +
       "\" font-size=\"13\">local time (" + offset_text(offset) + ")</text>\n";
  s += "</g>\n";

  // Frequency axis: a label every few rows so that they never overlap.
  const std::size_t label_every =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(kLabelSpacing / row_h)));
  s += "<g font-size=\"" + num(std::min(12.0, std::max(9.0, row_h * 0.8))) +
       "\" fill=\"#222\" text-anchor=\"end\">\n";
  for (std::size_t i = 0; i < rows.size(); i += label_every) {
    float f = rows[i];
    s += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(y_of(i) + row_h / 2 + 4) + "\">" +
         freq_file_text(f) + "</text>\n";
  }
  s += "</g>\n";
  s += "<text transform=\"translate(16," + num(kTop + plot_height / 2) +
       ") rotate(-90)\" font-size=\"13\" text-anchor=\"middle\" fill=\"#333\">MHz</text>\n";

  // The hits: one mark each, at least 2 px wide and tall enough to see.
  // Two seconds of time wide, at least 2 px and at most 6 px.
  const double mark_w = std::clamp(
      inner_width / static_cast<double>(std::max<int64_t>((axis1 - axis0) / 2, 1)), 2.0, 6.0);
  // Thin rows still show a mark; a tall one (few frequencies) stays a bar, not a block.
  const double mark_h = std::clamp(row_h * 0.8, 1.5, 28.0);
  s += "<clipPath id=\"plot\"><rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" +
       num(plot_width) + "\" height=\"" + num(plot_height) + "\"/></clipPath>\n";
  s += "<g class=\"hits\" clip-path=\"url(#plot)\">\n";
  for (const ActivityTally::Mark& h : tally.marks) {
    const double y = y_of(row_of[h.khz]) + (row_h - mark_h) / 2;
    s += "<rect class=\"hit\" x=\"" + num(x_of(tally.first.utc + h.since_first) - mark_w / 2) +
         "\" y=\"" + num(y) + "\" width=\"" + num(mark_w) + "\" height=\"" + num(mark_h) +
         "\" fill=\"" + colour(h.smeter) + "\"/>\n";
    if (s.size() >= kFlushAt) {  // the marks go out as they are made
      out << s;
      s.clear();
    }
  }
  s += "</g>\n";

  // Hits per frequency, as bars beside the plot.
  long most = 1;
  for (const auto& [khz, c] : per_frequency) most = std::max(most, c);
  const auto count_of = [&](float khz) { return per_frequency.at(khz); };
  const double bar_x = kPlotRight + kGap;
  // Room for a count, or for a frequency and its count when rows are thin.
  const double bar_room = kBarWidth - (row_h < 11 ? 105 : 50);
  s += "<text x=\"" + num(bar_x) + "\" y=\"" + num(kTop - 8) +
       "\" font-size=\"13\" fill=\"#333\">hits per frequency</text>\n";
  s += "<g class=\"bars\" fill=\"#5577aa\">\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const long c = count_of(rows[i]);
    const double w = std::max(1.0, static_cast<double>(c) / static_cast<double>(most) * bar_room);
    s += "<rect class=\"bar\" x=\"" + num(bar_x) + "\" y=\"" + num(y_of(i) + (row_h - mark_h) / 2) +
         "\" width=\"" + num(w) + "\" height=\"" + num(mark_h) + "\"/>\n";
    if (row_h >= 11) {
      s += "<text class=\"count\" x=\"" + num(bar_x + w + 4) + "\" y=\"" +
           num(y_of(i) + row_h / 2 + 4) + "\" font-size=\"11\" fill=\"#333\">" + std::to_string(c) +
           "</text>\n";
    }
  }
  s += "</g>\n";
  if (row_h < 11) {
    // Rows too thin for a count each: name the busiest beside their bars instead.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return count_of(rows[a]) > count_of(rows[b]);
    });
    std::vector<double> taken;
    s += "<g font-size=\"11\" fill=\"#333\">\n";
    for (const std::size_t i : order) {
      if (taken.size() >= kBusiestNamed) break;
      const double y = y_of(i) + row_h / 2;
      if (std::any_of(taken.begin(), taken.end(), [y](double t) { return std::fabs(t - y) < 13; }))
        continue;
      taken.push_back(y);
      float f = rows[i];
      const long c = count_of(rows[i]);
      const double w = static_cast<double>(c) / static_cast<double>(most) * bar_room;
      s += "<text x=\"" + num(bar_x + std::max(w, 1.0) + 4) + "\" y=\"" + num(y + 4) + "\">" +
           freq_file_text(f) + ": " + std::to_string(c) + "</text>\n";
    }
    s += "</g>\n";
  }

  // Legend: the S-meter colour scale.
  const double ly = kTop + plot_height + 66;
  s += "<g font-size=\"12\" fill=\"#333\">\n";
  s += "<text x=\"" + num(kLeft) + "\" y=\"" + num(ly + 11) + "\">S-meter</text>\n";
  s += "<text x=\"" + num(kLeft + 60 + 262) + "\" y=\"" + num(ly + 11) +
       "\" fill=\"#666\">percent of full scale</text>\n";
  for (int v = 0; v <= 100; v += 5) {
    s += "<rect x=\"" + num(kLeft + 60 + v * 2.4) + "\" y=\"" + num(ly) +
         "\" width=\"12.5\" height=\"14\" fill=\"" + colour(static_cast<float>(v)) + "\"/>\n";
  }
  s += "<text x=\"" + num(kLeft + 60) + "\" y=\"" + num(ly + 28) + "\">0</text>\n";
  s += "<text x=\"" + num(kLeft + 60 + 120) + "\" y=\"" + num(ly + 28) + "\">50</text>\n";
  s += "<text x=\"" + num(kLeft + 60 + 240) + "\" y=\"" + num(ly + 28) + "\">100</text>\n";
  s += "</g>\n";
  s += "</svg>\n";
  out << s;
}

}  // namespace korvel
