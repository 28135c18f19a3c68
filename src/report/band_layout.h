// Where the band picture puts things: its frame in pixels, the frequency rows
// (a pixel row may hold several frequencies), the time columns (the tally's
// bins, merged until the cells fit kMostCells) and the scales from a moment
// or a row to pixels. The layers of band_svg.cc draw from it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/band_tally.h"
#include "report/on_air.h"

namespace korvel {

/// The picture's frame: fixed, whatever the data.
namespace band_frame {
inline constexpr double kWidth = 1280;
inline constexpr double kLeft = 96;
inline constexpr double kTop = 96;  ///< title, subtitle and the save ticks
inline constexpr double kBarWidth = 200;
inline constexpr double kGap = 24;
inline constexpr double kBottom = 100;
inline constexpr double kPlotRight = kWidth - kBarWidth - kGap - 16;
inline constexpr double kLabelSpacing = 13;
inline constexpr int kLevels = 10;  ///< occupancy colours: equal neighbours merge into one cell
}  // namespace band_frame

/// One frequency row of the picture (a pixel row may hold several frequencies).
struct PictureRow {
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

/// The picture's geometry, computed once from the data.
struct BandLayout {
  std::size_t slot_count = 0;    ///< frequencies scanned or heard
  std::vector<PictureRow> rows;  ///< lowest frequency first
  double plot_height = 0;
  double plot_width = 0;
  double row_h = 0;
  double height = 0;  ///< of the whole picture
  int64_t off = 0;    ///< the local time's offset from UTC, in seconds
  int64_t t0 = 0;     ///< the time axis's ends (UTC), never equal
  int64_t t1 = 0;
  int64_t origin = 0;  ///< UTC of column 0's start
  int merge = 1;       ///< tally bins per column
  int columns = 1;
  int64_t col_seconds = 1;
  std::vector<double> passes;  ///< per column

  double x_of(int64_t utc) const;
  double y_of(std::size_t row) const;  ///< its top; the highest frequency on top
  double col_x(int column) const;      ///< its left edge
};

/// The colour level of `busiest` open replies in `passes` passes, 0..kLevels - 1.
int occupancy_level(uint32_t busiest, double passes);

BandLayout band_layout(const BandData& data);

}  // namespace korvel
