// Where the band picture puts things: rows shared out over the pixels, columns
// merged only as far as the cell budget needs, and the scales' ends.
#include "report/band_layout.h"

#include <gtest/gtest.h>

#include "report/band_svg.h"

namespace korvel {
namespace {

/// `count` planned frequencies from 144 MHz in 5 kHz steps.
BandData planned(int count) {
  BandData d;
  for (int i = 0; i < count; ++i) d.planned.insert(144000.0f + 5.0f * static_cast<float>(i));
  return d;
}

/// A heard frequency open in the bins where `open(bin)` is true.
BandRow heard(int used, bool (*open)(int)) {
  BandRow r;
  for (int b = 0; b < used; ++b) {
    r.opens.push_back(open(b) ? 1 : 0);
    r.low.push_back(20);
    r.high.push_back(60);
    r.hits += r.opens.back();
  }
  return r;
}

TEST(BandLayout, MoreFrequenciesThanPixelRowsShareTheRowsInOrder) {
  BandData d = planned(1000);
  d.heard[146500.0f] = heard(1, [](int) { return true; });
  const BandLayout l = band_layout(d);
  ASSERT_EQ(l.rows.size(), 400u);  // 800 pixels at two a row
  EXPECT_EQ(l.slot_count, 1000u);
  int slots = 0;
  for (std::size_t i = 0; i < l.rows.size(); ++i) {
    const PictureRow& r = l.rows[i];
    EXPECT_TRUE(r.slots == 2 || r.slots == 3) << i;
    if (i > 0) {
      EXPECT_LT(l.rows[i - 1].high_khz, r.low_khz) << i;
    }
    slots += r.slots;
  }
  EXPECT_EQ(slots, 1000);
  // 146.500 MHz is the 501st frequency: in row 200, the only one heard.
  for (std::size_t i = 0; i < l.rows.size(); ++i) EXPECT_EQ(l.rows[i].heard, i == 200) << i;
  EXPECT_EQ(l.rows[200].hits, 1);
  EXPECT_LE(l.rows[200].low_khz, 146500.0f);
  EXPECT_GE(l.rows[200].high_khz, 146500.0f);
  // The lowest row at the bottom of the plot, the highest on top.
  EXPECT_DOUBLE_EQ(l.y_of(399), band_frame::kTop);
  EXPECT_DOUBLE_EQ(l.y_of(0) + l.row_h, band_frame::kTop + l.plot_height);
}

TEST(BandLayout, AFewFrequenciesGetTallRows) {
  const BandLayout l = band_layout(planned(3));
  ASSERT_EQ(l.rows.size(), 3u);
  EXPECT_DOUBLE_EQ(l.plot_height, 160);
  EXPECT_DOUBLE_EQ(l.row_h * 3, 160);
  EXPECT_EQ(l.rows[2].low_khz, 144010.0f);
}

/// `rows` frequencies each open in every other one of 720 bins, one pass a bin.
BandData every_other_bin(int rows) {
  BandData d = planned(rows);
  d.used = 720;
  d.bin_seconds = 4;
  d.passes.assign(720, 1.0);
  for (const float khz : d.planned) {
    d.heard[khz] = heard(d.used, [](int b) { return b % 2 == 0; });
  }
  return d;
}

TEST(BandLayout, ColumnsMergeOnlyAsFarAsTheCellBudgetNeeds) {
  const struct Case {
    int rows;
    int merge;  ///< 360 cells a row at one bin a column; one cell a row at two
  } cases[] = {{50, 1}, {kMostCells / 360, 1}, {kMostCells / 360 + 1, 2}, {100, 2}};
  for (const Case& c : cases) {
    const BandLayout l = band_layout(every_other_bin(c.rows));
    EXPECT_EQ(l.merge, c.merge) << c.rows << " rows";
    EXPECT_EQ(l.columns, 720 / c.merge) << c.rows << " rows";
    EXPECT_EQ(l.col_seconds, 4 * c.merge) << c.rows << " rows";
    ASSERT_EQ(l.passes.size(), static_cast<std::size_t>(l.columns));
    for (const double p : l.passes) EXPECT_EQ(p, c.merge) << c.rows << " rows";
  }
}

TEST(BandLayout, TheTimeAxisSpansThePeriodEvenForOneMoment) {
  BandData d = planned(1);
  d.first = 1000;
  d.last = 1000;
  const BandLayout l = band_layout(d);
  EXPECT_EQ(l.t1, 1001);
  EXPECT_DOUBLE_EQ(l.x_of(1000), band_frame::kLeft);
  EXPECT_DOUBLE_EQ(l.x_of(1001), band_frame::kPlotRight);
  EXPECT_EQ(l.columns, 1);  // no bins yet: one empty column
}

}  // namespace
}  // namespace korvel
