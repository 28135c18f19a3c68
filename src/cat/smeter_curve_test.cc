/*
 * Pins the S-meter curve at chosen bytes and checks its inverse over the whole range of readings,
 * 0 to 101.
 */
#include "cat/smeter_curve.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace korvel {
namespace {

TEST(SmeterCurve, ReadingsOfRawBytes) {
  // The program takes 26 off and bends the scale above 60.
  const std::vector<std::pair<int, int>> cases = {
      {0, 0},    {26, 0},   {27, 1},    {50, 24},   {86, 60},   {87, 59},   {88, 60},  {90, 61},
      {100, 67}, {150, 89}, {200, 100}, {206, 101}, {237, 101}, {238, 100}, {248, 99}, {255, 99}};
  // The curve dips where the bend starts: 86 less the offset is 60 and stays 60, while 87 bends to
  // about 59.87 and is floored to 59.
  for (const auto& [raw, reading] : cases) {
    EXPECT_EQ(smeter_percent(static_cast<std::uint8_t>(raw)), reading) << raw;
  }
}

TEST(SmeterCurve, EveryPercentHasAByteThatReadsIt) {
  for (int p = 0; p <= 101; ++p) {
    const std::uint8_t raw = smeter_byte_nearest(p);
    EXPECT_EQ(smeter_percent(raw), p) << p;
    if (raw > 0) {
      EXPECT_NE(smeter_percent(raw - 1), p) << "not the smallest byte for " << p;
    }
  }
  // 86 and 88 both read 60 with 59 between them, so the check of the byte just below would accept
  // 88 too.
  EXPECT_EQ(smeter_byte_nearest(60), 86);
}

}  // namespace
}  // namespace korvel
