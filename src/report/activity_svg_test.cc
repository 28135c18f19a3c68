// The picture of a band's activity: its marks, labels and period, and the
// picture as rsvg-convert draws it.
#include "report/activity_svg.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "testing/test_journals.h"
#include "testing/well_formed_xml.h"

namespace korvel {
namespace {

using testing::hit;
using testing::kHeader;
using testing::kRun;
using testing::read_texts;
using testing::read_whole;
using testing::TempDir;
using testing::write_file;

// Counts non-overlapping matches by walking the regex iterator to its end. The pattern is a
// regular expression, so callers use [^>]* to stay inside one tag while skipping over attributes
// they don't care about.
long count_of(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

/// 90 hits on three frequencies from 21:00 to 23:58, an hour east of UTC.
std::string three_frequencies() {
  std::string j = kHeader + kRun;
  const char* mhz[] = {"144.300", "145.500", "145.600"};
  const char* khz[] = {"144300", "145500", "145600"};
  // Two minutes lie between hits: i / 30 moves the hour on after thirty of them, and (i * 2) % 60
  // restarts the minutes. The last one, i = 89, gives hour 21 + 2 and minute 178 % 60 = 58, the
  // 23:58 that the title test looks for.
  for (int i = 0; i < 90; ++i) {
    char t[32];
    std::snprintf(t, sizeof t, "24T%02d:%02d:00", 21 + i / 30, (i * 2) % 60);
    // i % 3 deals the hits out in turn, so each frequency gets exactly 30. As 37 and 100 share no
    // factor, (i * 37) % 100 gives 90 different readings spread over 0 to 99.
    j += hit(t, mhz[i % 3], khz[i % 3], (i * 37) % 100, i + 1);
  }
  return j;
}

TEST(ActivitySvgTest, AMarkPerHitARowPerFrequencyAndTheRunsPlan) {
  TempDir dir;
  const Journals j = read_texts(dir, {three_frequencies()});
  const std::string svg = activity_svg(select_records(j, {}));
  EXPECT_EQ(testing::xml_errors(svg), "");
  EXPECT_EQ(count_of(svg, "<rect class=\"hit\""), 90);
  EXPECT_EQ(count_of(svg, "<rect class=\"bar\""), 3);
  EXPECT_EQ(count_of(svg, "<text class=\"count\"[^>]*>30<"), 3);  // 30 hits each
  EXPECT_NE(svg.find("Band activity: 144.000-146.000 MHz, step 25 kHz, FM, dwell 100 ms"),
            std::string::npos);
  EXPECT_NE(svg.find("2026-12-24 21:00:00 to 2026-12-24 23:58:00 (UTC+01:00) \u2014 90 hits on "
                     "3 frequencies, 1 run"),
            std::string::npos);
  // The angle brackets tie each label to a whole text element; without them 144.300 could also
  // match inside a longer text such as a tooltip.
  for (const char* label : {">144.300<", ">145.500<", ">145.600<", ">23:00<", ">2026-12-24<",
                            ">local time (UTC+01:00)<"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
}

// The two hits lie ten minutes either side of local midnight, which is 05:00 in UTC. A label of
// 00:00 with the new year's date can therefore only come from an axis that counts in the journal's
// offset.
TEST(ActivitySvgTest, TheTimeAxisIsLocalWithTheDateUnderMidnight) {
  TempDir dir;
  // West of UTC, across local midnight: labels in the journal's own clock.
  const std::string run =
      "run,2026-12-31T23:00:00-05:00,1.0.0,COM1=,,,,b&w.dat,3,USB,200,,,,,,,,,\n";
  const Journals j =
      read_texts(dir, {kHeader + run +
                       "hit,2026-12-31T23:50:00-05:00,,,,,,,,,,1296.200,1296200,20,1,,,,,\n"
                       "hit,2027-01-01T00:10:00-05:00,,,,,,,,,,1296.200,1296200,90,2,,,,,\n"});
  const std::string svg = activity_svg(select_records(j, {}));
  EXPECT_EQ(testing::xml_errors(svg), "");
  EXPECT_NE(svg.find("(UTC-05:00)"), std::string::npos);
  EXPECT_NE(svg.find(">00:00<"), std::string::npos);
  EXPECT_NE(svg.find(">2027-01-01<"), std::string::npos);           // under midnight
  EXPECT_NE(svg.find("scan file b&amp;w.dat"), std::string::npos);  // the name escaped
  // The raw name must be absent from the whole document, not just from the title, so a second
  // place that prints it unescaped fails here.
  EXPECT_EQ(svg.find("b&w"), std::string::npos);
  // The quieter and the louder mark in different colours.
  const std::regex fill("<rect class=\"hit\"[^>]*fill=\"(#[0-9a-f]{6})\"");
  std::vector<std::string> fills;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), fill); it != std::sregex_iterator();
       ++it) {
    fills.push_back((*it)[1]);
  }
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_NE(fills[0], fills[1]);
}

// Each name goes through the journal writer and reader before it is drawn. The cases cover bytes
// that are not UTF-8, characters XML 1.0 forbids even when escaped (ESC, NUL, U+FFFE), good UTF-8
// that must pass unchanged, and markup that must be escaped once, including an ampersand that
// already looks like an entity.
TEST(ActivitySvgTest, NamesKorvelWritesGiveWellFormedXml) {
  // A scan-file name or mode is the bytes the operator typed or the file system held.
  struct Case {
    const char* name;
    // A std::string and not a char pointer, because the NUL case needs an explicit length of 7; a
    // plain literal would end after its first letter.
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
    // The parser gets the line without its final newline, hence the size less one. Starting from a
    // parsed record keeps every other column valid while two are replaced.
    std::optional<JournalRecord> parsed =
        parse_journal_line(kRun.substr(0, kRun.size() - 1), kJournalColumnsWithoutRunId);
    ASSERT_TRUE(parsed.has_value());
    JournalRecord run = *parsed;
    field(run, JournalColumn::scan_file) = c.text;
    field(run, JournalColumn::mode) = c.text;
    TempDir dir;
    const Journals j = read_texts(dir, {kHeader + journal_line(run, kJournalColumnsWithoutRunId) +
                                        hit("24T22:00:05", "145.500", "145500", 80, 1)});
    // Checks that the journal gave the bytes back unchanged, so a later mismatch in the title
    // comes from the drawing and not from the round trip.
    ASSERT_EQ(field(j.runs[0].record, JournalColumn::scan_file), c.text) << c.name;
    const std::string svg = activity_svg(select_records(j, {}));
    EXPECT_EQ(testing::xml_errors(svg), "") << c.name;
    // The name is expected twice, once as scan file and once as mode, since both columns were set
    // to it. The 81 frequencies are the run's plan: 144.000 to 146.000 MHz in 25 kHz steps is 2000
    // / 25 + 1.
    EXPECT_NE(svg.find("scan file " + c.shown + " (81 frequencies), " + c.shown + ", dwell"),
              std::string::npos)
        << c.name;
  }
}

TEST(ActivitySvgTest, AReadingOutsideTheScaleTakesTheColourOfItsEnd) {
  const std::regex fill("<rect class=\"hit\"[^>]*fill=\"(#[0-9a-f]{6})\"");
  // Draws a single hit from a hand-built selection, with no journal and no run, and returns its
  // fill colour. The moment 1798146000 is 21:00 UTC, which the offset of 60 minutes turns into the
  // 22:00:00 beside it.
  const auto fill_of = [&](float smeter) {
    Selected s;
    s.hits.push_back({{1798146000, 60, "2026-12-24", "22:00:00"}, 145500, smeter, 1});
    const std::string svg = activity_svg(s);
    EXPECT_EQ(testing::xml_errors(svg), "") << smeter;
    std::smatch m;
    return std::regex_search(svg, m, fill) ? m[1].str() : "no mark";
  };
  const std::string weakest = fill_of(0);
  const std::string strongest = fill_of(100);
  // Guards the cases below: were both ends the same colour, or both "no mark", every comparison
  // would pass without showing anything.
  EXPECT_NE(weakest, strongest);
  struct Case {
    float smeter;
    std::string fill;
  };
  // NaN compares false with every bound, so an ordinary clamp lets it through, and converting NaN,
  // an infinity or 1e10 to int is undefined. These readings have to be settled before any such
  // conversion.
  for (const Case& c :
       {Case{std::nanf(""), weakest}, Case{-5, weakest},
        Case{-std::numeric_limits<float>::infinity(), weakest}, Case{1e10f, strongest},
        Case{std::numeric_limits<float>::infinity(), strongest}}) {
    EXPECT_EQ(fill_of(c.smeter), c.fill) << c.smeter;
  }
}

TEST(ActivitySvgTest, NoHitsIsStillAPicture) {
  const std::string svg = activity_svg(Selected{});
  EXPECT_EQ(testing::xml_errors(svg), "");
  // rfind with position 0 only tries the very start, so this asks whether the document begins with
  // the XML declaration.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("no run"), std::string::npos);
  EXPECT_NE(svg.find("no hits \u2014 0 hits on 0 frequencies, 0 runs"), std::string::npos);
  EXPECT_EQ(count_of(svg, "<rect class=\"hit\""), 0);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

/// The pixels of a PNG file as 8-bit RGB, row by row; empty when libpng cannot read it.
std::vector<unsigned char> rgb_pixels(const std::string& path, png_uint_32& width) {
  png_image image{};
  // libpng's simplified reader wants a zeroed struct with the version set before the first call.
  // The format is chosen after the header is read and before PNG_IMAGE_SIZE, which works out the
  // buffer from width, height and format.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  // Set only on success, so after an empty result the caller's width is unchanged.
  width = image.width;
  return pixels;
}

TEST(ActivitySvgTest, RsvgConvertDrawsTheMarks) {
  // A missing converter skips the test instead of failing it, as the drawing program is no part of
  // the build.
  if (std::system("command -v rsvg-convert >/dev/null") != 0) {
    GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  }
  TempDir dir;
  const Journals j = read_texts(dir, {three_frequencies()});
  write_file(dir / "a.svg", activity_svg(select_records(j, {})));
  EXPECT_EQ(testing::xml_errors(read_whole(dir / "a.svg")), "");
  ASSERT_EQ(std::system(("rsvg-convert " + (dir / "a.svg") + " -o " + (dir / "a.png")).c_str()), 0);
  png_uint_32 width = 0;
  const std::vector<unsigned char> p = rgb_pixels(dir / "a.png", width);
  ASSERT_FALSE(p.empty()) << read_whole(dir / "a.png").size() << " bytes of PNG";
  EXPECT_EQ(width, 1280u);
  // Pixels that carry colour (not white, not grey): the hit marks and bars.
  long coloured = 0;
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
    // The spread between the strongest and weakest channel is 0 for white, black and any grey. The
    // threshold of 40 also leaves out faint tints at smoothed edges.
    if (std::max({p[i], p[i + 1], p[i + 2]}) - std::min({p[i], p[i + 1], p[i + 2]}) > 40) {
      ++coloured;
    }
  }
  // Asks for 1800 pixels, an average of 20 for each of the 90 marks.
  EXPECT_GT(coloured, 90 * 20) << "the marks are not drawn";
}

}  // namespace
}  // namespace korvel
