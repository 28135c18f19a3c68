#include "report/band_layout.h"

#include <algorithm>

#include "report/band_svg.h"  // kMostCells, the budget the picture promises

namespace korvel {
namespace {

using band_frame::kBottom;
using band_frame::kLeft;
using band_frame::kLevels;
using band_frame::kPlotRight;
using band_frame::kTop;

/// Every frequency scanned or heard has its place; a range's are evenly spaced.
std::vector<float> slots_of(const BandData& d) {
  std::vector<float> slots(d.planned.begin(), d.planned.end());
  for (const auto& [khz, r] : d.heard) slots.push_back(khz);
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

/// The slots shared out over the rows, lowest first, with their hits added up.
void place_rows(const BandData& d, const std::vector<float>& slots, BandLayout& l) {
  const std::size_t n = std::max<std::size_t>(slots.size(), 1);
  l.plot_height = std::clamp(static_cast<double>(n) * 16.0, 160.0, 800.0);
  const std::size_t row_count =
      std::min<std::size_t>(n, static_cast<std::size_t>(l.plot_height / 2));
  l.row_h = l.plot_height / static_cast<double>(row_count);
  l.rows.resize(row_count);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    PictureRow& r = l.rows[i * row_count / n];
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
}

/// The passes of each column at `merge` bins a column.
std::vector<double> column_passes(const BandData& d, int merge, int columns) {
  std::vector<double> passes(static_cast<std::size_t>(columns), 0);
  for (int b = 0; b < d.used; ++b)
    passes[static_cast<std::size_t>(b / merge)] += d.passes[static_cast<std::size_t>(b)];
  return passes;
}

/// Cells as drawn at m bins a column: a new cell where the colour level changes.
long cells_at(const BandData& d, const std::vector<PictureRow>& rows, int m) {
  const int cols = (d.used + m - 1) / m;
  const std::vector<double> col_passes = column_passes(d, m, cols);
  std::vector<uint32_t> opens(static_cast<std::size_t>(cols));
  long cells = 0;
  for (const PictureRow& r : rows) {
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
      const int level = opens[i] == 0 ? -1 : occupancy_level(opens[i], col_passes[i]);
      if (level >= 0 && level != before) ++cells;
      before = level;
    }
  }
  return cells;
}

/// Columns: the tally's bins, merged until the cells fit the budget.
void merge_columns(const BandData& d, BandLayout& l) {
  l.merge = 1;
  while (l.merge < d.used && cells_at(d, l.rows, l.merge) > kMostCells) l.merge *= 2;
  l.columns = std::max(1, (d.used + l.merge - 1) / l.merge);
  l.col_seconds = d.bin_seconds * l.merge;
  l.passes = column_passes(d, l.merge, l.columns);
}

}  // namespace

double BandLayout::x_of(int64_t utc) const {
  return kLeft + static_cast<double>(utc - t0) / static_cast<double>(t1 - t0) * plot_width;
}

double BandLayout::y_of(std::size_t row) const {
  return kTop + static_cast<double>(rows.size() - 1 - row) * row_h;
}

double BandLayout::col_x(int column) const {
  return x_of(origin + column * col_seconds);
}

int occupancy_level(uint32_t busiest, double passes) {
  const double occupancy = passes > 0 ? std::min(1.0, busiest / passes) : 1.0;
  return std::min(kLevels - 1, static_cast<int>(occupancy * kLevels));
}

BandLayout band_layout(const BandData& d) {
  BandLayout l;
  const std::vector<float> slots = slots_of(d);
  l.slot_count = slots.size();
  place_rows(d, slots, l);
  l.plot_width = kPlotRight - kLeft;
  l.height = kTop + l.plot_height + kBottom;
  l.off = int64_t{d.offset_minutes} * 60;
  l.t0 = d.first;
  l.t1 = std::max(d.last, d.first + 1);
  l.origin = d.origin;
  merge_columns(d, l);
  return l;
}

}  // namespace korvel
