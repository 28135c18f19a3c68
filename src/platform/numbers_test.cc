/*
 * Checks number formatting, parsing, rounding and range-guarded stores against tables of worked
 * values, and compares the reading of plain decimals with std::from_chars on generated input.
 * Tests that look at errors run on a fixture whose handler lets the failing call return, so its
 * result and last_error can both be checked. last_error is shared state: loops that expect an
 * error set it to 0 before each call, or the code left by the previous round would pass for a new
 * one.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/number_scan.h"

namespace korvel {
namespace {

/// Errors are recorded, not fatal, so a test can look at last_error.
class RecordingTest : public ::testing::Test {
 protected:
  // The slot is reset before the install and again in the destructor, so the recording handler
  // lasts for one test.
  RecordingTest() {
    reset_error_slot();
    install({"test", HandlerKind::record_and_resume, nullptr});
    last_error = 0;
  }
  ~RecordingTest() override { reset_error_slot(); }
};

struct SingleCase {
  float value;
  const char* text;
};

TEST(NumberText, SinglesAsTheScreenAndFilesShowThem) {
  const SingleCase cases[] = {
      {145010.0f, " 145010"},
      {145012.5f, " 145012.5"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {-1.0f, "-1"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {1300000.0f, " 1300000"},
      {50055.25f, " 50055.25"},
      {144202.5f, " 144202.5"},
      {145.01f, " 145.01"},
      {50.055f, " 50.055"},
      {1296.1f, " 1296.1"},
      {145010.0f / 1000.0f, " 145.01"},
      {9999999.0f, " 9999999"},
      {1e7f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {-12345678.0f, "-1.234568E+07"},
      {1e11f, " 1E+11"},  // 99999997952: the rounding carries into a new digit
      {99999989760.0f, " 9.999999E+10"},
      {0.00999999884f, " 9.999999E-03"},  // plain would need nine digits
      {1.5e9f, " 1.5E+09"},
      {FLT_MAX, " 3.402823E+38"},
      {1234567.5f, " 1234568"},  // halves round away from zero
      {1234566.5f, " 1234567"},
      {0.1f, " .1"},
      {0.01f, " .01"},
      {0.000123f, " .000123"},
      {1e-7f, " .0000001"},  // seven digits: still the plain form
      {1.5e-7f, " 1.5E-07"},
      {1e-8f, " 1E-08"},
      {-2.5e-10f, "-2.5E-10"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST(NumberText, IntegersAndLongsArePlainDigits) {
  // The type is spelled out because a bare 0 is an int and would not choose the int16_t overload.
  EXPECT_EQ(number_text(int16_t{0}), " 0");
  EXPECT_EQ(number_text(int16_t{999}), " 999");
  EXPECT_EQ(number_text(int16_t{-32768}), "-32768");
  EXPECT_EQ(number_text(int32_t{12345678}), " 12345678");  // no exponent for longs
  // The magnitude 2147483648 does not fit int32_t, so number_text has to negate in 64 bits.
  EXPECT_EQ(number_text(std::numeric_limits<int32_t>::min()), "-2147483648");
}

TEST(NumberText, ConsoleAndWriteForms) {
  EXPECT_EQ(console_number(145010.0f), " 145010 ");
  EXPECT_EQ(console_number(-1.0f), "-1 ");
  EXPECT_EQ(console_number(int16_t{3}), " 3 ");
  EXPECT_EQ(console_number(int32_t{1}), " 1 ");
  EXPECT_EQ(write_form(145.01f), "145.01");
  EXPECT_EQ(write_form(0.5f), ".5");
  EXPECT_EQ(write_form(-0.5f), "-.5");
  EXPECT_EQ(write_form(1296.1f), "1296.1");
  EXPECT_EQ(write_form(int16_t{45}), "45");
  EXPECT_EQ(write_form(int32_t{-7}), "-7");
}

struct ParseCase {
  const char* text;
  double value;
};

// An exponent letter without digits counts as exponent 0, so "1E" is 1. "1E-400" has order -400,
// just inside the early underflow exit; from_chars then reports it out of range and the result
// becomes 0 without an error.
TEST_F(RecordingTest, TextNumberReadsWhatFitsAndStops) {
  const ParseCase cases[] = {
      {" 12,5", 12},
      {"145.01 MHz", 145.01},
      {"145.01MHz", 145.01},
      {"1E40", 1e40},
      {"1D3", 1000},
      {"2.5e-3", 0.0025},
      {"1E", 1},
      {"1E+", 1},
      {"-0", 0},
      {"", 0},
      {"MHz", 0},
      {".", 0},
      {"-", 0},
      {"\t\n 7", 7},
      {"\r7", 0},  // only blanks, tabs and line feeds are skipped
      {"+3.5", 3.5},
      {"-.25", -0.25},
      {"1.2.3", 1.2},
      {"1 2", 1},
      {"0000000000000000000000000000000000000000000012", 12},
      {"1E-400", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_number(c.text), c.value) << '"' << c.text << '"';
  }
  // -0.0 compares equal to 0, so the table above cannot notice a wrong sign.
  EXPECT_FALSE(std::signbit(text_number("-0")));
  EXPECT_EQ(last_error, 0);
}

// Plain decimals take a short path; every one must read as the nearest double,
// as the general path (from_chars) reads it, on both sides of the path's limits.
TEST(ScanNumber, PlainDecimalsReadAsTheNearestDouble) {
  // 9007199254740991 is 2^53 - 1, the largest digit value the short path accepts; 9007199254740993
  // goes to the general path, and so does 900719925474099.3, because the point does not count
  // towards the digit value.
  std::vector<std::string> bodies = {
      "145.0125",
      "0.1",
      "9007199254740991",
      "9007199254740993",
      "900719925474099.3",
      "0.0000000000000000000001",
      "0.00000000000000000000001",
      "123456789012345678901234567890",
      "1.7976931348623157",
      "4.9406564584124654",
      "100.",
      "0.",
  };
  // The fixed seed gives the same bodies on every run, so a failure can be repeated.
  std::mt19937_64 random(20261226);
  for (int n = 0; n < 20000; ++n) {
    std::string body(1 + random() % 20, '0');
    for (char& c : body) c = static_cast<char>('0' + random() % 10);
    // About three in four bodies get a point, which may land before the first digit or after the
    // last.
    if (random() % 4 != 0) body.insert(random() % (body.size() + 1), ".");
    bodies.push_back(body);
  }
  for (const std::string& body : bodies) {
    double want = 0;
    // from_chars accepts neither leading blanks nor a plus sign, so it gets the bare body and the
    // sign is applied to the result below.
    std::from_chars(body.data(), body.data() + body.size(), want);
    for (const std::string& text : {body, " -" + body + " MHz", "+" + body + ","}) {
      double got = -1;
      ASSERT_TRUE(scan_number(text, got)) << text;
      // Only the second spelling has "-" at index 1. For a one-character body, text[1] is the
      // terminating null, which std::string allows to be read.
      const double signed_want = text[1] == '-' && want != 0 ? -want : want;
      ASSERT_EQ(got, signed_want) << '"' << text << '"';
      ASSERT_FALSE(std::signbit(got) && got == 0) << text;
    }
  }
}

TEST_F(RecordingTest, TextNumberBeyondADoubleIsAnOverflow) {
  // "1E400" has order 400, which is not above the early limit, so from_chars detects the overflow;
  // the long exponent saturates at 100000 and is refused before that.
  for (const char* text : {"1E400", "-1D309", "1E99999999999999999999"}) {
    last_error = 0;
    EXPECT_EQ(text_number(text), 0) << text;
    EXPECT_EQ(last_error, kOverflow) << text;
  }
  last_error = 0;
  EXPECT_EQ(text_number("1.7E308"), 1.7e308);
  EXPECT_EQ(last_error, 0);
}

TEST(FloorOf, LargestIntegerNotAbove) {
  EXPECT_EQ(floor_of(7.9), 7);
  // Truncation would give 0 here; floor goes down to -1.
  EXPECT_EQ(floor_of(-0.5), -1);
  EXPECT_EQ(floor_of(3), 3);
}

TEST_F(RecordingTest, IndexRoundingHalvesToEven) {
  struct Case {
    double value;
    int rounded;
  };
  // -32768.5 lies between -32769 and -32768 and goes to the even -32768, which fits; 32767.5 goes
  // to the even 32768, which does not.
  const Case cases[] = {{0.5, 0},  {1.5, 2},       {2.5, 2},          {3.5, 4},
                        {-0.5, 0}, {-1.5, -2},     {2.4999, 2},       {2.5001, 3},
                        {7.9f, 8}, {32767, 32767}, {-32768.5, -32768}};
  for (const auto& c : cases) EXPECT_EQ(index_round(c.value), c.rounded) << c.value;
  EXPECT_EQ(last_error, 0);
  for (double v : {32767.5, -32769.0, 1e10, std::nan("")}) {
    last_error = 0;
    EXPECT_EQ(index_round(v), 0) << v;
    EXPECT_EQ(last_error, kOverflow) << v;
  }
}

TEST_F(RecordingTest, StoreSingleLeavesTheTargetAloneOnOverflow) {
  float target = 42;
  EXPECT_TRUE(store_single(target, 145.01));
  EXPECT_EQ(target, 145.01f);
  EXPECT_TRUE(store_single(target, static_cast<double>(FLT_MAX)));
  EXPECT_EQ(target, FLT_MAX);
  EXPECT_EQ(last_error, 0);

  target = 42;
  // The last value is just past the limit: FLT_MAX plus half a step is about 3e-8 of it higher,
  // and this one is 1e-7 higher.
  for (double v : {1e40, -1e40, static_cast<double>(FLT_MAX) * 1.0000001}) {
    last_error = 0;
    EXPECT_FALSE(store_single(target, v)) << v;
    EXPECT_EQ(target, 42) << v;
    EXPECT_EQ(last_error, kOverflow) << v;
  }
}

TEST_F(RecordingTest, StoreIntegerRoundsAndGuardsItsRange) {
  int16_t target = 7;
  EXPECT_TRUE(store_integer(target, 2.5));
  EXPECT_EQ(target, 2);
  // The range is tested after rounding, so a value slightly outside still stores when it rounds to
  // the end of the range.
  EXPECT_TRUE(store_integer(target, -32768.4));
  EXPECT_EQ(target, -32768);
  EXPECT_TRUE(store_integer(target, 32767.4));
  EXPECT_EQ(target, 32767);
  EXPECT_EQ(last_error, 0);

  target = 7;
  for (double v : {32767.5, -32769.0, 1e9}) {
    last_error = 0;
    EXPECT_FALSE(store_integer(target, v)) << v;
    EXPECT_EQ(target, 7) << v;
    EXPECT_EQ(last_error, kOverflow) << v;
  }
}

TEST_F(RecordingTest, CharacterCodes) {
  EXPECT_EQ(char_code("A"), 65);
  // The byte must go through unsigned char; where char is signed it would otherwise come out as
  // -128.
  EXPECT_EQ(char_code("\x80rest"), 128);
  // The length is given because a view built from the literal alone would stop at the null and be
  // empty, which is the error case.
  EXPECT_EQ(char_code(std::string_view("\0", 1)), 0);
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(char_code(""), 0);
  EXPECT_EQ(last_error, kIllegalFunctionCall);

  EXPECT_EQ(chr(205), "\xCD");
  EXPECT_EQ(chr(0), std::string(1, '\0'));
  // The empty text above left the same error code, so without this reset the check on chr(256)
  // would prove nothing.
  last_error = 0;
  EXPECT_EQ(chr(256), "");
  EXPECT_EQ(last_error, kIllegalFunctionCall);
}

TEST(UpperCase, OnlyAsciiLetters) {
  EXPECT_EQ(upper_case("fmn usb-1 \xE4z"), "FMN USB-1 \xE4Z");
}

}  // namespace
}  // namespace korvel
