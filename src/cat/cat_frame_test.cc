/*
 * Checks both decoders against known bytes: packed-BCD frequencies with and without the C nibble,
 * malformed ones, and the mode bytes. The refusals matter as much as the values, as a bad frame
 * must give nothing rather than a wrong frequency.
 */
#include "cat/cat_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using testing::bytes_of;

struct FrequencyCase {
  std::string name;
  std::string four;
  std::int64_t hz;
};

// The eight digits count tens of hertz: 14 50 10 00 reads 14,501,000, and times 10 that is
// 145,010,000 Hz.
TEST(DecodeFrequency, PackedBcdInTensOfHertz) {
  const std::vector<FrequencyCase> cases = {
      {"two metres", bytes_of({0x14, 0x50, 0x10, 0x00}), 145'010'000},
      {"six metres to 10 Hz", bytes_of({0x05, 0x00, 0x55, 0x25}), 50'055'250},
      {"seventy cm", bytes_of({0x43, 0x50, 0x00, 0x00}), 435'000'000},
      {"top of the eight digits", bytes_of({0x99, 0x99, 0x99, 0x00}), 999'999'000},
      {"23 cm with the C nibble", bytes_of({0xC9, 0x61, 0x00, 0x00}), 1'296'100'000},
      {"C nibble at 1200 MHz", bytes_of({0xC0, 0x00, 0x00, 0x00}), 1'200'000'000},
      {"C nibble with 1 kHz digits", bytes_of({0xC6, 0x97, 0x50, 0x00}), 1'269'750'000},
  };
  for (const auto& c : cases) {
    // The optional is compared with a plain number, so an empty result fails here as well.
    EXPECT_EQ(decode_frequency(c.four), c.hz) << c.name;
  }
}

TEST(DecodeFrequency, RejectsWhatIsNotBcd) {
  const std::vector<std::string> bad = {
      bytes_of({0x1A, 0x00, 0x00, 0x00}),  // low nibble above 9
      bytes_of({0xA0, 0x00, 0x00, 0x00}),  // high nibble A
      bytes_of({0xF9, 0x61, 0x00, 0x00}),  // high nibble F
      bytes_of({0x14, 0xC0, 0x00, 0x00}),  // C only counts in the first byte
      bytes_of({0x14, 0x50, 0x10}),        // too short
  };
  for (const auto& b : bad)
    EXPECT_FALSE(decode_frequency(b).has_value()) << ::testing::PrintToString(b);
}

TEST(DecodeMode, TheRadiosModeBytes) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0x08, "FM"}, {0x88, "FMN"}, {0x01, "USB"}, {0x00, "LSB"}, {0x02, "CW"}, {0x82, "CWN"}};
  for (const auto& [p1, name] : cases) EXPECT_EQ(decode_mode(p1), name) << p1;
  // 0x80 is LSB's 0x00 with the top bit that CWN and FMN carry, yet it is no mode: the whole byte
  // has to match.
  for (int p1 : {0x03, 0x04, 0x20, 0x80, 0xFF}) EXPECT_FALSE(decode_mode(p1).has_value()) << p1;
}

}  // namespace
}  // namespace korvel
