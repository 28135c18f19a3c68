// Whole texts read as numbers: a text with anything but the number is refused.
#include "base/parse_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel {
namespace {

TEST(ParseNumberTest, IntegersTakeTheWholeTextInRange) {
  struct Case {
    std::string_view text;
    std::optional<int16_t> value;
  };
  for (const Case& c : {
           Case{"0", 0},
           Case{"-32768", -32768},
           Case{"32767", 32767},
           Case{"32768", std::nullopt},  // out of range for the type
           Case{"", std::nullopt},
           Case{"12x", std::nullopt},
           Case{" 12", std::nullopt},
           Case{"12 ", std::nullopt},
           Case{"+12", std::nullopt},
           Case{"1.5", std::nullopt},
       }) {
    EXPECT_EQ(parse_number<int16_t>(c.text), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(parse_number<unsigned>("-1"), std::nullopt);
}

TEST(ParseNumberTest, FloatsAreRoundedOnceToTheirType) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  for (const Case& c : {
           Case{"145.5", 145.5},
           Case{"-0.25", -0.25},
           Case{"1e3", 1000.0},
           Case{".5", 0.5},
           Case{"5.", 5.0},
           Case{"", std::nullopt},
           Case{"1e999", std::nullopt},
           Case{"145.5MHz", std::nullopt},
           Case{"0x10", std::nullopt},
       }) {
    EXPECT_EQ(parse_number<double>(c.text), c.value) << '"' << c.text << '"';
  }
  // A float read straight from the text, not by way of a double.
  EXPECT_EQ(parse_number<float>("145.0125"), 145.0125f);
  EXPECT_EQ(parse_number<float>("1e39"), std::nullopt);
}

}  // namespace
}  // namespace korvel
