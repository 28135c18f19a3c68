// Time on air: a hold's dwell_ms read back, and shown by korvel-report in the
// summary, the run list and the picture's tooltips only where there are holds.
#include "report/on_air.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>

#include "report/band_svg.h"
#include "report/band_tally.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::held_hit;
using testing::hit;
using testing::kHeader;
using testing::kRun;
using testing::read_texts;
using testing::read_whole;
using testing::run_report;
using testing::TempDir;
using testing::write_file;

using Ran = testing::ReportResult;

/// A run without the hold setting (two plain hits), then one with it: two holds,
/// one on a frequency the first run heard.
const std::string kHolds =
    kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 40, 1) +
    hit("24T22:00:06", "144.800", "144800", 30, 1) +
    "end,2026-12-24T22:30:00+01:00,,,,,,,,,,,,,10,,esc,,,0\n" +
    "run,2026-12-24T23:00:00+01:00,1.0.0,COM1=/dev/ttyUSB0,144.000,146.000,25,,81,FM,100,,,,,,,,,"
    "\n" +
    held_hit("24T23:00:10", "145.500", "145500", 80, 1, "3250") +
    held_hit("24T23:05:20", "145.125", "145125", 60, 2, "1550") +
    "end,2026-12-24T23:10:00+01:00,,,,,,,,,,,,,3,,esc,,,0\n";

TEST(OnAir, SecondsToTheTenthAndASumThatNeverWraps) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {{0, "0.0 s"},
               {49, "0.0 s"},
               {50, "0.1 s"},
               {1550, "1.6 s"},
               {59'999, "60.0 s"},
               {3'600'000, "3600.0 s"},
               {std::numeric_limits<int64_t>::max(), "9223372036854775.8 s"}};
  for (const auto& c : cases) EXPECT_EQ(on_air_text(c.ms), c.text) << c.ms;
  OnAir a;
  a.add(std::numeric_limits<int64_t>::max() - 1);
  a.add(5);
  EXPECT_EQ(a.ms, std::numeric_limits<int64_t>::max());
  OnAir b;
  b.add(100);
  b.add(a);
  EXPECT_EQ(b.holds, 3);
  EXPECT_EQ(b.ms, std::numeric_limits<int64_t>::max());
}

TEST(OnAir, TheReaderTakesWholeMillisecondsAndRefusesAnythingElseWithFileAndLine) {
  const struct {
    const char* held_ms;
    std::optional<int64_t> held;  ///< nothing: refused
  } cases[] = {
      {"0", 0},
      {"3250", 3250},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {" 5", std::nullopt},
      {"0x10", std::nullopt},
      {"nan", std::nullopt},
      {"9223372036854775808", std::nullopt},  // past int64_t
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held_ms);
    TempDir dir;
    // A hit follows, so the bad line is damage and not a cut-off last line.
    const std::string text = kHeader + kRun +
                             held_hit("24T22:00:05", "145.500", "145500", 80, 1, c.held_ms) +
                             hit("24T22:00:06", "144.800", "144800", 30, 1);
    if (c.held) {
      const Journals j = read_texts(dir, {text});
      ASSERT_EQ(j.runs.size(), 1u);
      ASSERT_EQ(j.runs[0].hits.size(), 2u);
      EXPECT_EQ(j.runs[0].hits[0].held_ms, c.held);
      EXPECT_EQ(j.runs[0].hits[1].held_ms, std::nullopt);  // a plain hit
    } else {
      write_file(dir / "j.csv", text);
      const Ran r = run_report(dir, dir / "j.csv --summary");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "korvel-report: " + dir / "j.csv" + ":3: damaged record (bad dwell_ms)\n");
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST(OnAir, TheSummaryShowsItPerFrequencyBesideTheHitsAndInAll) {
  TempDir dir;
  write_file(dir / "j.csv", kHolds);
  const Ran r = run_report(dir, dir / "j.csv --summary");
  ASSERT_EQ(r.status, 0) << r.err;
  // The plain hits add nothing: 145.500 has 3.3 s from its one hold, 144.800 none.
  EXPECT_EQ(r.out,
            "Plan:   run 1: 144.000-146.000 MHz, step 25 kHz, FM, dwell 100 ms; 10 passes\n"
            "        run 2: 144.000-146.000 MHz, step 25 kHz, FM, dwell 100 ms; 3 passes\n"
            "Period: 2026-12-24 22:00:05 to 2026-12-24 23:05:20, 2 runs, 13 passes\n"
            "Hits:   4 on 3 frequencies; 4.8 s on air in 2 holds\n"
            "\n"
            "Busiest frequencies\n"
            "  MHz        Hits      On air  S-meter  First heard          Last heard\n"
            "  145.500       2       3.3 s   40-80   2026-12-24 22:00:05  2026-12-24 23:00:10\n"
            "  144.800       1           -   30-30   2026-12-24 22:00:06  2026-12-24 22:00:06\n"
            "  145.125       1       1.6 s   60-60   2026-12-24 23:05:20  2026-12-24 23:05:20\n"
            "\n"
            "Hours of most activity (local time)\n"
            "  22:00-23:00       2 hits\n"
            "  23:00-24:00       2 hits\n");
  // Selected away, the holds take their time on air with them.
  const Ran early = run_report(dir, dir / "j.csv --summary --run 1");
  ASSERT_EQ(early.status, 0) << early.err;
  EXPECT_EQ(early.out.find("on air"), std::string::npos) << early.out;
  EXPECT_NE(early.out.find("  MHz        Hits  S-meter  First heard"), std::string::npos);
}

TEST(OnAir, TheRunListShowsItForTheRunsWithHolds) {
  TempDir dir;
  write_file(dir / "j.csv", kHolds);
  const Ran r = run_report(dir, dir / "j.csv --runs");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("       10 passes, 2 hits; from " + dir / "j.csv" + ":2\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("       3 passes, 2 hits, 4.8 s on air; from " + dir / "j.csv" + ":6\n"),
            std::string::npos)
      << r.out;
}

long count_of(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

TEST(OnAir, ThePicturesBarAndBinTooltipsShowItWhereThereAreHolds) {
  TempDir dir;
  write_file(dir / "j.csv", kHolds);
  const Ran r = run_report(dir, dir / "j.csv --svg " + dir / "p.svg");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = read_whole(dir / "p.svg");
  EXPECT_NE(svg.find("<title>145.500 MHz: 2 hits, 3.3 s on air in 1 hold, reading 40-80 %"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>145.125 MHz: 1 hit, 1.6 s on air in 1 hold, reading 60-60 %"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>144.800 MHz: 1 hit, reading 30-30 %"), std::string::npos);
  // Bins: the hold's own shows it, the plain hit's of the same frequency does not.
  EXPECT_EQ(count_of(svg, "<title>145\\.500 MHz\n[^<]*\n[^<]*\n[^<]*\n3\\.3 s on air in 1 hold<"),
            1);
  EXPECT_EQ(count_of(svg, "<title>145\\.500 MHz\n[^<]*\n[^<]*\nreading [^<\n]*<"), 1);
  EXPECT_EQ(count_of(svg, "<title>145\\.125 MHz\n[^<]*\n[^<]*\n[^<]*\n1\\.6 s on air in 1 hold<"),
            1);
  EXPECT_EQ(count_of(svg, "<title>144\\.800 MHz\n[^<]*on air"), 0);
}

TEST(OnAir, TheBinsKeepEveryHoldAsTheyMergeAndMakeRoomForEarlierJournals) {
  // Holds over three days, out of time order: the bins move and merge many times.
  constexpr int64_t kStart = 1'800'000'000;
  BandTally tally;
  JournalRun run;
  run.number = 1;
  long holds = 0;
  int64_t ms = 0;
  for (int64_t i = 0; i < 2000; ++i) {
    // Forty busy hours in order (the bins merge with holds in them), then the
    // day before them backwards (room made before the first bin, and merging).
    const int64_t t = i < 1600 ? kStart + i / 40 * 3600 + i % 40 : kStart - (i - 1600) * 250;
    const int64_t held = 100 * (i % 7);  // whole tenths: the tooltips' sum is exact
    tally.moment(run, {{t, 60, "", ""}, 0});
    tally.hit({{t, 60, "", ""}, 145500, 50, 0, 0, held}, "FM");
    tally.hit({{t, 60, "", ""}, 144800, 50, 0, 0}, "FM");
    ++holds;
    ms += held;
  }
  const std::string svg = band_svg(tally.data(Selected{}));
  const std::regex bin(
      "<title>145\\.500 MHz\n[^<]*\n[^<]*\n[^<]*\n([0-9]+)\\.([0-9]) s on air in "
      "([0-9]+) holds?<");
  long bins = 0;
  long holds_shown = 0;
  int64_t tenths = 0;
  for (auto m = std::sregex_iterator(svg.begin(), svg.end(), bin); m != std::sregex_iterator();
       ++m) {
    ++bins;
    tenths += std::stoll((*m)[1]) * 10 + std::stoll((*m)[2]);
    holds_shown += std::stol((*m)[3]);
  }
  EXPECT_GT(bins, 1);
  EXPECT_EQ(holds_shown, holds);
  EXPECT_EQ(tenths * 100, ms);
  EXPECT_NE(svg.find("145.500 MHz: 2000 hits, " + on_air_text(ms) + " on air in 2000 holds"),
            std::string::npos);
  EXPECT_EQ(count_of(svg, "<title>144\\.800 MHz[^<]*on air"), 0);
}

TEST(OnAir, AJournalWithoutHoldsShowsNoTimeOnAir) {
  TempDir dir;
  write_file(dir / "j.csv", kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 40, 1) +
                                hit("24T22:00:06", "144.800", "144800", 30, 1));
  const Ran r = run_report(dir, dir / "j.csv --summary --runs --svg " + dir / "p.svg");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("on air"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("On air"), std::string::npos) << r.out;
  EXPECT_EQ(read_whole(dir / "p.svg").find("on air"), std::string::npos);
}

}  // namespace
}  // namespace korvel
