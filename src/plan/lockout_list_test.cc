/*
 * Checks how the text of a lockout file becomes sorted, disjoint ranges, and what lookups and
 * additions then see. A table of texts goes through parse() on a fresh list each, with the fault
 * compared word for word and frequencies on both sides of the entries probed with covers(). The
 * single tests after it cover tuning steps, merging, descending input, a second parse and reading
 * back what lockout_line() writes. Texts are in MHz and probes in kHz; the two meet in the 10 Hz
 * steps of tuned_ten_hz().
 */
#include "plan/lockout_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace korvel {
namespace {

// A case with a fault may still list covered frequencies, because parse() keeps the good lines
// around a bad one.
struct ParseCase {
  // Becomes part of the gtest name, so it has to be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
  std::string fault;             ///< "" for a good file
  std::vector<float> covered;    ///< kHz the list covers
  std::vector<float> uncovered;  ///< kHz it does not
};

const ParseCase kCases[] = {
    {"empty", "", "", {}, {145010}},
    {"one_frequency", "145.010\n", "", {145010}, {145000, 145020}},
    {"tenth_of_khz", "145.0125\n", "", {145012.5f}, {145012, 145013}},
    {"range_ends_included", "145.000-145.100\n", "", {145000, 145050, 145100}, {144990, 145110}},
    {"blanks_around_the_dash", " 433.1 - 433.2 \n", "", {433100, 433200}, {433000}},
    {"comments_and_blank_lines", "# birdies\n\n145.010  # neighbour\n   \n", "", {145010}, {}},
    {"crlf", "145.010\r\n145.030\r\n", "", {145010, 145030}, {145020}},
    {"cr_alone", "145.010\r145.030\r", "", {145010, 145030}, {}},
    {"last_line_without_its_end", "145.010\n145.030", "", {145010, 145030}, {}},
    {"six_metres_and_23_cm", "50.110\n1296.200\n", "", {50110, 1296200}, {1296210}},
    {"word", "145.010\nbirdie\n", "line 2: \"birdie\" is not a frequency in MHz", {145010}, {}},
    {"lines_after_a_bad_one_count",
     "145.010\n145.2.5\n145.030\n9999\n",
     "line 2: \"145.2.5\" is not a frequency in MHz",
     {145010, 145030},
     {145020}},
    {"trailing_letters",
     "145.010MHz\n",
     "line 1: \"145.010MHz\" is not a frequency in MHz",
     {},
     {}},
    {"below_the_band", "\n\n30.0\n", "line 3: \"30.0\" is outside 50 to 1300 MHz", {}, {}},
    {"above_the_band", "1300.5\n", "line 1: \"1300.5\" is outside 50 to 1300 MHz", {}, {}},
    {"reversed_range",
     "145.1-145.0\n",
     "line 1: the range 145.1-145.0 ends below its start",
     {},
     {}},
    {"half_a_range", "145.1-\n", "line 1: \"\" is not a frequency in MHz", {}, {}},
    {"byte_order_mark",
     "\xEF\xBB\xBF"
     "145.010\n",
     "",
     {145010},
     {}},
    {"byte_order_mark_only_at_the_start",
     "145.010\n\xEF\xBB\xBF"
     "145.030\n",
     "line 2: \"\xEF\xBB\xBF"
     "145.030\" is not a frequency in MHz",
     {145010},
     {}},
    {"crlf_counts_one_line",
     "145.0\r\n145.1\r\nx\r\n",
     "line 3: \"x\" is not a frequency in MHz",
     {},
     {}},
};

class LockoutParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LockoutParse, GoodLinesAreEntriesAndTheFirstBadLineIsNamed) {
  const ParseCase& c = GetParam();
  LockoutList list;
  EXPECT_EQ(list.parse(c.text), c.fault);
  for (const float f : c.covered) EXPECT_TRUE(list.covers(f)) << f;
  for (const float f : c.uncovered) EXPECT_FALSE(list.covers(f)) << f;
}

INSTANTIATE_TEST_SUITE_P(Lines, LockoutParse, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LockoutList, AFrequencyMatchesByWhatTheTuningSends) {
  // 145012.5 kHz tunes as 14 50 12 50; the range plan's float sum lands on it too.
  LockoutList list;
  ASSERT_EQ(list.parse("145.0125\n"), "");
  float f = 145000;
  // Steps of 2.5 kHz are exact in a float of this size, so five of them give exactly 145012.5.
  for (int i = 0; i < 5; ++i) f += 2.5f;
  EXPECT_TRUE(list.covers(f));
  EXPECT_EQ(tuned_ten_hz(145012.5f), 14501250);
  EXPECT_EQ(tuned_ten_hz(50110), 5011000);
  // The long form carries 9620000 here; tuned_ten_hz() adds the dropped 120000000 back.
  EXPECT_EQ(tuned_ten_hz(1296200), 129620000);
}

TEST(LockoutList, AddingKeepsOneEntryAFrequencyAndWideRangesAreFound) {
  LockoutList list;
  ASSERT_EQ(list.parse("144.000-146.000\n433.500\n"), "");
  EXPECT_FALSE(list.add(145500));  // inside the wide range
  EXPECT_TRUE(list.add(433600));
  EXPECT_FALSE(list.add(433600));
  // The wide range, 433.500 and the added 433.600; a refused add() leaves no entry.
  EXPECT_EQ(list.entries(), 3u);
  // Many narrow entries after the wide one do not hide it.
  for (int i = 0; i < 1000; ++i) list.add(144001.0f + static_cast<float>(i));
  // The loop's 144001 to 145000 kHz all lie inside 144.000-146.000, so add() turns them away and
  // the bisection still lands on the wide range.
  EXPECT_TRUE(list.covers(145999));
  EXPECT_FALSE(list.covers(146010));
}

TEST(LockoutList, OverlappingEntriesInAnyOrderAreOneRange) {
  LockoutList list;
  // Sorted by start, 145.050 lies below the end 145.100, so that range grows to 145.200 and then
  // swallows 145.150; 145.300 starts beyond it and stays apart.
  ASSERT_EQ(list.parse("433.5\n145.050-145.200\n145.000-145.100\n145.150\n145.300\n"), "");
  EXPECT_EQ(list.entries(), 3u);  // 145.000-145.200, 145.300, 433.500
  for (const float f : {145000.0f, 145100.0f, 145110.0f, 145200.0f, 145300.0f, 433500.0f})
    EXPECT_TRUE(list.covers(f)) << f;
  for (const float f : {144990.0f, 145210.0f, 145290.0f, 145310.0f})
    EXPECT_FALSE(list.covers(f)) << f;
  EXPECT_FALSE(list.add(145180));
  // Falls in the gap between 145.200 and 145.300, so it goes in before the latter and the order
  // that covers() searches by holds.
  EXPECT_TRUE(list.add(145250));
  EXPECT_TRUE(list.covers(145250));
  EXPECT_FALSE(list.covers(145240));
}

TEST(LockoutList, AFileInDescendingOrderIsFoundEntryByEntry) {
  // 20 000 distinct entries 200 Hz apart, last first: sorted once, every one found.
  std::string text;
  char line[32];
  // One step of i is 100 Hz: 39998 gives 433.9998 and 0 gives 430.0000.
  for (int i = 39998; i >= 0; i -= 2) {
    std::snprintf(line, sizeof line, "%d.%04d\n", 430 + i / 10000, i % 10000);
    text += line;
  }
  LockoutList list;
  ASSERT_EQ(list.parse(text), "");
  // Only ranges that overlap are joined, so entries 200 Hz apart stay separate.
  EXPECT_EQ(list.entries(), 20000u);
  for (const float f : {430000.0f, 430000.2f, 431000.0f, 433999.8f})
    EXPECT_TRUE(list.covers(f)) << f;
  // Two probes lie just past the ends, two between neighbouring entries.
  for (const float f : {429999.8f, 430000.1f, 432000.3f, 434000.0f})
    EXPECT_FALSE(list.covers(f)) << f;
}

TEST(LockoutList, ASecondTextJoinsTheFirst) {
  // What a korvel sharing the file appended later: read into the same list.
  LockoutList list;
  ASSERT_EQ(list.parse("433.500\n145.000-145.100\n"), "");
  // Only the new ranges are sorted before they are merged into those held; the second 433.500
  // starts at the end of the first and is absorbed.
  EXPECT_EQ(list.parse("145.050-145.200\n50.110\n433.500\n"), "");
  EXPECT_EQ(list.entries(), 3u);  // 50.110, 145.000-145.200, 433.500
  for (const float f : {50110.0f, 145000.0f, 145150.0f, 145200.0f, 433500.0f})
    EXPECT_TRUE(list.covers(f)) << f;
  EXPECT_FALSE(list.covers(145210));
  EXPECT_FALSE(list.add(50110));
}

TEST(LockoutList, TheKeysLineReadsBackAsTheSameFrequency) {
  for (const float khz : {145010.0f, 145012.5f, 50110.0f, 1296200.0f, 433000.0f}) {
    const std::string line = lockout_line(khz, "2026-12-24T12:00:00+01:00");
    LockoutList list;
    // The "#" part is cut off before a dash is looked for, so the dashes in the date do not make
    // the line a range.
    ASSERT_EQ(list.parse(line), "") << line;
    EXPECT_TRUE(list.covers(khz)) << line;
  }
  EXPECT_EQ(lockout_line(145012.5f, "2026-12-24T12:00:00+01:00"),
            "145.0125  # locked out 2026-12-24T12:00:00+01:00\n");
  // 14501000 prints as 145.01000 and loses zeros only down to three decimals, hence 145.010 and
  // not 145.01.
  EXPECT_EQ(lockout_line(145010, "T"), "145.010  # locked out T\n");
}

}  // namespace
}  // namespace korvel
