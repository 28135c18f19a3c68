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

#include "journal/journal_record.h"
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
                          " --svg " + dir / "a.svg" + " --png " + dir / "a.png";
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
  for (int64_t t = 1; t < int64_t{7} * 86400; t += 97) {
    ++passes;
    tally.moment(run, {{t, 60, "", ""}, static_cast<int32_t>(passes)});
    for (int f = 0; f < 2000; f += 1 + static_cast<int>((t / 97 + f) % 7)) {
      tally.hit({{t, 60, "", ""},
                 144000.0f + 5.0f * static_cast<float>(f),
                 static_cast<float>(t % 100),
                 0,
                 0},
                "FM");
    }
  }
  const std::string svg = band_svg(tally.data(Selected{}));
  EXPECT_EQ(testing::xml_errors(svg), "");
  EXPECT_LE(count_of(svg, "<rect class=\"bin\""), kMostCells);
  EXPECT_LT(svg.size(), 12u * 1024 * 1024);
}

/// The --svg of journals with these texts; "" when korvel-report fails.
std::string picture_of(const TempDir& dir, const std::string& journal) {
  write_file(dir / "p.csv", journal);
  const std::string cmd = std::string(KORVEL_BINARY_DIR) + "/korvel-report " + dir / "p.csv" +
                          " --svg " + dir / "p.svg" + " 2>" + dir / "p.err";
  return std::system(cmd.c_str()) == 0 ? read_whole(dir / "p.svg") : "";
}

/// Ten minutes of passes every 5 s, 145.600 heard in each, and a 48 s hold on
/// 145.500 from 22:03:00 in which nothing else is written but `hold`.
std::string a_run_with_a_hold(const std::string& hold) {
  std::string j = kHeader + kRun;
  int p = 1;
  for (int t = 5; t < 600; t += 5, ++p) {
    char at[16];
    std::snprintf(at, sizeof at, "24T22:%02d:%02d", t / 60, t % 60);
    if (t == 180) j += hold;
    if (t > 180 && t < 230) continue;  // held: no step, no record
    j += hit(at, "145.600", "145600", 30, p);
  }
  return j;
}

TEST(BandSvgTest, AHoldIsDrawnAsItsTimeOnAirNotAsAGap) {
  std::string opens = hit("24T22:03:00", "145.500", "145500", 60, 36);
  opens.replace(opens.find(",36,,"), 5, ",36,hold,");
  const auto hold_record = [](const std::string& time, const std::string& action,
                              const std::string& ms) {
    return testing::record_line("hold", "2026-12-24T22:" + time + "+01:00", "36",
                                {{JournalColumn::frequency_mhz, "145.500"},
                                 {JournalColumn::frequency_khz, "145500"},
                                 {JournalColumn::smeter, "70"},
                                 {JournalColumn::action, action},
                                 {JournalColumn::dwell_ms, ms}});
  };
  struct Case {
    const char* name;
    std::string hold;
  };
  for (const Case& c :
       {Case{"hold records",
             opens + hold_record("03:20", "reading", "") + hold_record("03:49", "end", "48000")},
        Case{"a held hit of an older journal",
             testing::held_hit("24T22:03:00", "145.500", "145500", 70, 36, "48000")}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string svg = picture_of(dir, a_run_with_a_hold(c.hold));
    ASSERT_NE(svg, "");
    EXPECT_EQ(testing::xml_errors(svg), "");
    // Neither the held seconds nor those of passes longer than a bin are a gap.
    EXPECT_EQ(count_of(svg, "<rect class=\"gap\""), 0) << svg;
    // One cell of 145.500 runs over the hold, full, with its time on air.
    const std::regex cell(
        "<rect class=\"bin\" x=\"[0-9.]+\" y=\"[0-9.]+\" width=\"([0-9.]+)\""
        "[^>]*><title>145.500 MHz\n22:03:00 to 22:03:([0-9]{2})");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, cell)) << svg;
    EXPECT_GE(std::stoi(m[2]), 48);
    EXPECT_GT(std::stod(m[1]), 40.0);  // 48 s of a 600 s plot, not a speck
    EXPECT_NE(svg.find("48.0 s on air in 1 hold"), std::string::npos);
  }
}

TEST(BandSvgTest, TheTimeAxisIsLocalWithTheDateUnderMidnight) {
  TempDir dir;
  // West of UTC, across local midnight: labels in the journal's own clock.
  const std::string svg = picture_of(
      dir, kHeader + "run,2026-12-31T23:00:00-05:00,1.0.0,COM1=,,,,b&w.dat,3,USB,200,,,,,,,,,\n" +
               "hit,2026-12-31T23:50:00-05:00,,,,,,,,,,1296.200,1296200,20,1,,,,,\n"
               "hit,2027-01-01T00:10:00-05:00,,,,,,,,,,1296.200,1296200,90,2,,,,,\n");
  ASSERT_NE(svg, "") << read_whole(dir / "p.err");
  EXPECT_EQ(testing::xml_errors(svg), "");
  for (const char* part : {"(UTC-05:00)", ">00:00<", ">2027-01-01<", ">2026-12-31<",
                           "scan file b&amp;w.dat", ">1296.200</text>"}) {
    EXPECT_NE(svg.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(svg.find("b&w"), std::string::npos);  // the name escaped everywhere
  // A scan file's frequencies are not in its run record: only the heard one has a place.
  EXPECT_NE(svg.find("2 hits on 1 of 1 frequency, 2 passes, 1 run"), std::string::npos);
}

TEST(BandSvgTest, AClockSetCenturiesOffStillGivesTenTicks) {
  TempDir dir;
  // A run record dated 6650 years after its hits: the axis spans them all.
  const std::string svg = picture_of(
      dir,
      kHeader +
          "run,8676-12-24T22:00:00+01:00,1.0.0,COM1=,144.000,146.000,25,,81,FM,100,,,,,,,,,\n" +
          "hit,2026-12-24T22:00:05+01:00,,,,,,,,,,145.500,145500,80,1,,,,,\n");
  ASSERT_NE(svg, "") << read_whole(dir / "p.err");
  EXPECT_EQ(testing::xml_errors(svg), "");
  EXPECT_LE(count_of(svg, "<line [^>]*stroke=\"#666\"/>"), 11);
  // Counts of one take the singular.
  EXPECT_NE(svg.find("1 hit on 1 of 81 frequencies, 1 pass, 1 run"), std::string::npos);
  EXPECT_NE(svg.find("145.500 MHz: 1 hit, reading"), std::string::npos);
  EXPECT_LT(svg.size(), 200u * 1024);
}

TEST(BandSvgTest, NamesKorvelWritesGiveWellFormedXml) {
  // A scan-file name or mode is the bytes the operator typed or the file system held.
  struct Case {
    const char* name;
    std::string text;
    std::string shown;  ///< as the title shows it
  } cases[] = {
      {"Latin-1", "caf\xE9.dat", "caf\uFFFD.dat"},
      {"ESC", "a\x1b[7m.dat", "a\uFFFD[7m.dat"},
      {"NUL", std::string("n\0l.dat", 7), "n\uFFFDl.dat"},
      {"U+FFFE", "\uFFFE.dat", "\uFFFD.dat"},
      {"UTF-8", "\u00e9t\u00e9.dat", "\u00e9t\u00e9.dat"},
      {"markup", "<a href=\"x\">&amp;", "&lt;a href=&quot;x&quot;&gt;&amp;amp;"},
  };
  for (const Case& c : cases) {
    std::optional<JournalRecord> run =
        parse_journal_line(kRun.substr(0, kRun.size() - 1), kJournalColumnsWithoutRunId);
    ASSERT_TRUE(run.has_value());
    field(*run, JournalColumn::scan_file) = c.text;
    field(*run, JournalColumn::mode) = c.text;
    TempDir dir;
    const std::string svg = picture_of(
        dir, kHeader + journal_line(*run, kJournalColumnsWithoutRunId) +
                 hit("24T22:00:05", "145.500", "145500", 80, 1) +
                 testing::record_line(
                     "save", "2026-12-24T22:00:06+01:00", "1",
                     {{JournalColumn::action, "S"}, {JournalColumn::scan_file, c.text}}));
    ASSERT_NE(svg, "") << c.name << ": " << read_whole(dir / "p.err");
    EXPECT_EQ(testing::xml_errors(svg), "") << c.name;
    EXPECT_NE(svg.find("scan file " + c.shown + " (81 frequencies), " + c.shown + ", dwell"),
              std::string::npos)
        << c.name;
    EXPECT_NE(svg.find("save 1: S " + c.shown + " at 22:00:06"), std::string::npos) << c.name;
  }
}

TEST(BandSvgTest, ANamedFrequencysTooltipsGiveItsNameEscaped) {
  using testing::named;
  // 145.500 named (with markup to escape), 144.800 not: a picture of three rows of one frequency.
  const std::string journal = testing::kHeaderWithNames + named(kRun, "") +
                              named(hit("24T22:00:05", "145.500", "145500", 80, 1), "Tower <&>") +
                              named(hit("24T22:00:10", "144.800", "144800", 40, 2), "") +
                              named(hit("24T22:00:15", "145.500", "145500", 60, 3), "Tower <&>");
  TempDir dir;
  const std::string svg = picture_of(dir, journal);
  ASSERT_NE(svg, "") << read_whole(dir / "p.err");
  EXPECT_EQ(testing::xml_errors(svg), "");
  // The bar of the frequency and every cell of its row.
  EXPECT_EQ(
      count_of(svg, "<rect class=\"bar\"[^>]*><title>145\\.500 MHz Tower &lt;&amp;&gt;: 2 hits"), 1)
      << svg;
  EXPECT_GE(count_of(svg, "<rect class=\"bin\"[^>]*><title>145\\.500 MHz Tower &lt;&amp;&gt;\n"),
            1);
  EXPECT_EQ(count_of(svg, "<title>145\\.500 MHz\n"), 0);  // no cell of it without the name
  // The other keeps its tooltips as they were.
  EXPECT_EQ(count_of(svg, "<rect class=\"bar\"[^>]*><title>144\\.800 MHz: 1 hit"), 1) << svg;
  EXPECT_GE(count_of(svg, "<rect class=\"bin\"[^>]*><title>144\\.800 MHz\n"), 1);
  EXPECT_EQ(svg.find("Tower <"), std::string::npos);
}

TEST(BandSvgTest, RsvgConvertDrawsThePicture) {
  if (std::system("command -v rsvg-convert >/dev/null") != 0) {
    GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  }
  TempDir dir;
  ASSERT_NE(picture_of(dir, two_runs_and_a_gap()), "");
  ASSERT_EQ(std::system(("rsvg-convert " + (dir / "p.svg") + " -o " + (dir / "p.png")).c_str()), 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "p.png").c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> p(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, p.data(), 0, nullptr));
  long coloured = 0;
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
    if (std::max({p[i], p[i + 1], p[i + 2]}) - std::min({p[i], p[i + 1], p[i + 2]}) > 40) {
      ++coloured;
    }
  }
  EXPECT_GT(coloured, 2000) << "the picture is blank";
}

TEST(BandSvgTest, NoDataYetIsStillAPicture) {
  // A live page draws before the first record arrives.
  const std::string svg = band_svg(BandData{});
  EXPECT_EQ(testing::xml_errors(svg), "");
  EXPECT_NE(svg.find("Band activity: no run"), std::string::npos);
  EXPECT_EQ(count_of(svg, "<rect class=\"bin\""), 0);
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
