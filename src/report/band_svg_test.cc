// The band picture as korvel-report draws it: a frequency axis over the plan,
// occupancy bins with tooltips, run, gap and save marks, and the PNG drawn.
#include "report/band_svg.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "report/s_units.h"
#include "testing/test_journals.h"
#include "testing/well_formed_xml.h"

namespace korvel {
namespace {

using testing::hit;
using testing::kHeader;
using testing::kRun;
using testing::read_whole;
using testing::TempDir;
using testing::write_file;

long count_of(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

/// A run killed after ten minutes (no end record), an hour with no passes, a
/// second run with a save; 145.500 open in every other pass of the first run.
std::string two_runs_and_a_gap() {
  std::string j = kHeader + kRun;
  for (int p = 1; p <= 120; ++p) {
    char t[16];
    std::snprintf(t, sizeof t, "24T22:%02d:%02d", p * 5 / 60, p * 5 % 60);
    if (p % 2 == 0) j += hit(t, "145.500", "145500", 40 + p % 30, p);
  }
  j += "run,2026-12-24T23:10:00+01:00,1.0.0,COM1=,144.000,146.000,25,,81,FM,100,,,,,,,,,\n";
  j += hit("24T23:10:05", "144.800", "144800", 90, 1);
  j += "save,2026-12-24T23:10:06+01:00,,,,,,night.txt,,,,,,,1,S,,,,\n";
  j += "end,2026-12-24T23:20:00+01:00,,,,,,,,,,,,,100,,esc,,,0\n";
  return j;
}

TEST(BandSvgTest, FrequencyAxisBinsMarksAndTooltips) {
  TempDir dir;
  write_file(dir / "j.csv", two_runs_and_a_gap());
  const std::string cmd = std::string(KORVEL_BINARY_DIR) + "/korvel-report " + dir / "j.csv" +
                          " --band " + dir / "a.svg" + " --png " + dir / "a.png";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string svg = read_whole(dir / "a.svg");
  EXPECT_EQ(testing::xml_errors(svg), "");
  // Every planned frequency has its place: the plan's ends are labelled, silent ones grey.
  EXPECT_NE(svg.find(">144.000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">146.000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">145.500</text>"), std::string::npos);
  EXPECT_NE(svg.find("hits on 2 of 81 frequencies"), std::string::npos);
  // Occupancy, not presence: open in half the passes reads about 50 %.
  EXPECT_GE(count_of(svg, "<rect class=\"bin\""), 1);
  EXPECT_GE(count_of(svg,
                     "<title>145.500 MHz\n[^<]*\n[0-9]+ hits in [0-9]+ passes, occupancy "
                     "[3-6][0-9] %"),
            1);
  EXPECT_EQ(count_of(svg, "<title>145.500 MHz\n[^<]*\n[^<]*occupancy 100 %"), 0);
  EXPECT_NE(svg.find("145.500 MHz: 60 hits, reading 40-68 % (S8-S9+20)"), std::string::npos);
  // Two run starts; the killed run's end dashed, the second's not; the hour between hatched.
  EXPECT_EQ(count_of(svg, "class=\"run-start\""), 2);
  EXPECT_EQ(count_of(svg, "class=\"run-end\"[^>]*stroke-dasharray"), 1);
  EXPECT_EQ(count_of(svg, "class=\"run-end\""), 2);
  EXPECT_GE(count_of(svg, "<rect class=\"gap\""), 1);
  EXPECT_NE(svg.find("save 1: S night.txt at 23:10:06, pass 1"), std::string::npos);
  // The PNG is drawn, not blank: coloured pixels of the bins and marks.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "a.png").c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> p(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, p.data(), 0, nullptr));
  EXPECT_EQ(image.width, 1280u);
  long coloured = 0;
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
    if (std::max({p[i], p[i + 1], p[i + 2]}) - std::min({p[i], p[i + 1], p[i + 2]}) > 40) {
      ++coloured;
    }
  }
  EXPECT_GT(coloured, 2000) << "the picture is blank";
}

TEST(BandSvgTest, TheElementCountIsBoundedByThePixelsNotTheHits) {
  // 2000 frequencies all open in every pass for a week: the busiest a journal can be.
  BandTally tally;
  JournalRun run;
  run.number = 1;
  run.started.utc = 0;
  tally.moment(run, {{0, 60, "", ""}, 0});
  long passes = 0;
  for (int64_t t = 1; t < 7 * 86400; t += 97) {
    ++passes;
    tally.moment(run, {{t, 60, "", ""}, static_cast<int32_t>(passes)});
    for (int f = 0; f < 2000; f += 1 + static_cast<int>((t / 97 + f) % 7)) {
      tally.hit({{t, 60, "", ""}, 144000.0f + 5.0f * f, static_cast<float>(t % 100), 0, 0}, "FM");
    }
  }
  const std::string svg = band_svg(tally.data(Selected{}));
  EXPECT_EQ(testing::xml_errors(svg), "");
  EXPECT_LE(count_of(svg, "<rect class=\"bin\""), kMostCells);
  EXPECT_LT(svg.size(), 12u * 1024 * 1024);
}

TEST(SUnits, TheTranslatorsScale) {
  struct Case {
    float percent;
    const char* text;
  } cases[] = {{0, "S0"}, {-5, "S0"}, {47.4f, "S9"}, {30, "S6"}, {65, "S9+20"}, {100, "S9+60"}};
  for (const Case& c : cases) EXPECT_EQ(s_units(c.percent), c.text) << c.percent;
}

}  // namespace
}  // namespace korvel
