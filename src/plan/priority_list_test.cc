/*
 * Checks that a priority file yields its channels in file order, or one fault and no channels at
 * all. A single table drives one parameterised test, which compares both the returned fault and
 * the vector that parse_priority_channels() fills. Unlike the lockout list, reading stops at the
 * first line refused.
 */
#include "plan/priority_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

struct PriorityCase {
  const char* name;
  std::string text;
  std::string fault;       ///< "" for a good file
  // Empty wherever a fault is expected, even if good lines came before the bad one.
  std::vector<float> khz;  ///< the channels, in the order looked at
};

/// Ten different channels, one a line.
std::string ten_channels() {
  std::string text;
  // The decimals run from 100 to 325, always three digits, so they need no zero padding.
  for (int i = 0; i < 10; ++i) text += "145." + std::to_string(100 + i * 25) + "\n";
  return text;
}

const PriorityCase kCases[] = {
    {"empty", "", "", {}},
    {"file_order_kept", "433.500\n145.500  # calling\n50.110\n", "", {433500, 145500, 50110}},
    {"comments_blank_lines_crlf", "# the shack\r\n\r\n145.500\r\n", "", {145500}},
    {"tenth_of_khz", "145.0125\n", "", {145012.5f}},
    {"ten_is_the_most",
     ten_channels(),
     "",
     {145100, 145125, 145150, 145175, 145200, 145225, 145250, 145275, 145300, 145325}},
    {"eleven_are_too_many",
     ten_channels() + "# one more\n433.5\n",
     "line 12: more than 10 priority channels",
     {}},
    {"range_refused",
     "145.500\n145.000-145.100\n",
     "line 2: a priority channel is one frequency, not a range",
     {}},
    {"repeat_refused_as_tuned",
     "145.500\n433.5\n145.50000\n",
     "line 3: the channel of line 1 again",
     {}},
    {"word", "145.500\nrepeater\n", "line 2: \"repeater\" is not a frequency in MHz", {}},
    {"outside_the_band", "30\n", "line 1: \"30\" is outside 50 to 1300 MHz", {}},
    // The first fault in the file is named, whichever check finds it.
    {"bad_line_before_a_range", "x\n145.0-145.1\n", "line 1: \"x\" is not a frequency in MHz", {}},
    {"range_before_a_bad_line",
     "145.0-145.1\nx\n",
     "line 1: a priority channel is one frequency, not a range",
     {}},
};

class PriorityParse : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(PriorityParse, ChannelsInFileOrderOrTheFirstFault) {
  const PriorityCase& c = GetParam();
  // Starting with an entry also shows that an empty text clears the vector.
  std::vector<float> khz = {1};  // what a refused file leaves: nothing
  EXPECT_EQ(parse_priority_channels(c.text, khz), c.fault);
  EXPECT_EQ(khz, c.khz);
}

INSTANTIATE_TEST_SUITE_P(Lines, PriorityParse, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace korvel
