/*
 * Checks the band parser, its error texts, the built-in scene and the lookup by frequency. The
 * inputs are short strings given straight to parse_band, so only the missing-file test touches the
 * file system. Error cases compare the start of what(), which pins the origin, the line and the
 * field.
 */
#include "sim/band.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::sim {
namespace {

// One text covers tabs, runs of blanks, a trailing comment, a CRLF line end and a blank line, none
// of which may add or lose a signal.
TEST(BandFile, ParsesSignalsCommentsAndDefaults) {
  const Band band = parse_band(
      "# scene\n"
      "\n"
      "145.500 80 100 12.5\n"
      "\t1296.2\t35 40   # a beacon, default bandwidth\r\n"
      "50.05525 0 0 0\n",
      "scene.band");
  ASSERT_EQ(band.signals.size(), 3u);
  EXPECT_EQ(band.signals[0].frequency_hz, 145'500'000);
  EXPECT_EQ(band.signals[0].strength_percent, 80);
  EXPECT_EQ(band.signals[0].duty_percent, 100);
  EXPECT_EQ(band.signals[0].bandwidth_hz, 12'500);
  EXPECT_EQ(band.signals[1].frequency_hz, 1'296'200'000);
  // Left out, the bandwidth becomes 10 kHz; the explicit 0 on the next signal must stay 0.
  EXPECT_EQ(band.signals[1].bandwidth_hz, 10'000);
  EXPECT_EQ(band.signals[2].frequency_hz, 50'055'250);
  EXPECT_EQ(band.signals[2].bandwidth_hz, 0);
}

TEST(BandFile, BadLinesNameFileLineAndField) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"145.5 80\n",
       "f.band:1: expected 'frequency_MHz strength_percent duty_percent "
       "[bandwidth_kHz]', got 2 fields"},
      {"145.5 80 50 12.5 9\n", "f.band:1: expected"},
      {"# x\n\n145.5 loud 50\n", "f.band:3: strength_percent 'loud' is not a number"},
      {"145,5 80 50\n", "f.band:1: frequency_MHz '145,5' is not a number"},
      {"145.5 120 50\n", "f.band:1: strength_percent 120 is outside 0..100"},
      {"145.5 80 -1\n", "f.band:1: duty_percent -1 is outside 0..100"},
      {"0 80 50\n", "f.band:1: frequency_MHz must be above 0"},
      {"145.5 80 50 -3\n", "f.band:1: bandwidth_kHz -3 is outside"},
      {"145.5 80 50 nan\n", "f.band:1: bandwidth_kHz 'nan' is not a number"},
      {"145.5 80 50\n433.5 80 5O\n", "f.band:2: duty_percent '5O' is not a number"},
  };
  for (const auto& [text, message] : cases) {
    try {
      parse_band(text, "f.band");
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << text;
    } catch (const BandError& e) {
      // Only as much of the message as the case spells out is compared, so "f.band:1: expected"
      // also fits the complaint about a fifth field without a slash.
      EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message) << e.what();
    }
  }
}

TEST(BandFile, MissingFileIsAnError) {
  try {
    load_band_file("/nonexistent/scene.band");
    ADD_FAILURE() << "no error";
  } catch (const BandError& e) {
    EXPECT_EQ(std::string(e.what()), "/nonexistent/scene.band: cannot be read");
  }
}

// Sorts the signals of each amateur band by duty: 100 percent counts as steady, anything less as
// intermittent, and each band needs at least one of both.
TEST(DefaultBand, SomethingToHearOnEveryBand) {
  const Band band = default_band();
  struct Range {
    const char* name;
    std::int64_t low, high;
  };
  for (const Range& r :
       {Range{"6 m", 50'000'000, 54'000'000}, Range{"2 m", 144'000'000, 148'000'000},
        Range{"70 cm", 430'000'000, 440'000'000}, Range{"23 cm", 1'240'000'000, 1'300'000'000}}) {
    int steady = 0, intermittent = 0;
    for (const Signal& s : band.signals) {
      if (s.frequency_hz < r.low || s.frequency_hz > r.high) continue;
      (s.duty_percent >= 100 ? steady : intermittent) += 1;
    }
    EXPECT_GE(steady, 1) << r.name;  // heard on the first pass
    EXPECT_GE(intermittent, 1) << r.name;
  }
  // The printed scene is a band file that reads back the same.
  EXPECT_EQ(parse_band(default_band_text(), "x").signals.size(), band.signals.size());
}

TEST(SignalsAt, BandwidthIsCentredAndNearestComesFirst) {
  const Band band = parse_band("145.500 80 100 12.5\n145.510 40 100 25\n", "x");
  // 20 kHz from the first signal and 30 kHz from the second, beyond their half widths of 6.25 and
  // 12.5 kHz.
  EXPECT_TRUE(signals_at(band, 145'480'000).empty());
  ASSERT_EQ(signals_at(band, 145'493'750).size(), 1u);  // 6.25 kHz below: the edge is in
  EXPECT_TRUE(signals_at(band, 145'493'740).size() == 0);
  // 6 kHz from the first signal and 4 kHz from the second, inside both widths; the nearer one
  // leads although it comes later in the text.
  const auto both = signals_at(band, 145'506'000);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]->frequency_hz, 145'510'000);
  EXPECT_EQ(both[1]->frequency_hz, 145'500'000);
}

}  // namespace
}  // namespace korvel::sim
