#include "log/freq_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

struct FreqCase {
  float khz;
  const char* screen;
  const char* file;
};

// The two forms part ways only from 1000 MHz on.
constexpr FreqCase kCases[] = {
    {50055, "050.055", "050.055"},     {50000, "050.000", "050.000"},
    {99999, "099.999", "099.999"},     {100000, "100.000", "100.000"},
    {145010, "145.010", "145.010"},    {145012.5f, "145.012", "145.012"},
    {444000, "444.000", "444.000"},    {1000000, "C00.000", "1000.000"},
    {1240000, "C40.000", "1240.000"},  {1296100, "C96.100", "1296.100"},
    {1300000, "C00.000", "1300.000"},  {145012, "145.012", "145.012"},
    {999999.9f, "999.999", "999.999"}, {50012.5f, "050.012", "050.012"},
};

TEST(FreqText, WorkedTable) {
  for (const FreqCase& c : kCases) {
    float f = c.khz;
    EXPECT_EQ(freq_screen_text(f), c.screen) << c.khz;
    EXPECT_EQ(freq_file_text(f), c.file) << c.khz;
    EXPECT_EQ(f, c.khz) << "the frequency is left unchanged";
  }
}

TEST(FreqText, ScreenFormIsSevenWideFileFormEightFrom1000MHz) {
  for (float f = 50000; f <= 1300000; f += 12345.5f) {
    EXPECT_EQ(freq_screen_text(f).size(), 7u) << f;
    EXPECT_EQ(freq_file_text(f).size(), f >= 1000000 ? 8u : 7u) << f;
  }
}

// A fraction of a kHz is cut by position: the digits never round up.
TEST(FreqText, FractionsAreCutNotRounded) {
  float f = 145012.9f;
  EXPECT_EQ(freq_file_text(f), "145.012");
  f = 99999.9f;
  EXPECT_EQ(freq_screen_text(f), "099.999");
}

// At 1000 MHz and above only seven significant digits remain in the number
// text, so a fraction shows as the digits of that rounded text.
TEST(FreqText, FractionAbove1000MHzFollowsTheNumberText) {
  float f = 1296100.25f;
  EXPECT_EQ(freq_file_text(f), "1296.100");
  EXPECT_EQ(freq_screen_text(f), "C96.100");
}

}  // namespace
}  // namespace korvel
