// A keyed carrier: on the air for ON seconds, off for OFF, over and over.
#include <gtest/gtest.h>

#include <string>

#include "sim/band.h"
#include "sim/transceiver.h"

namespace korvel::sim {
namespace {

TEST(BandKeying, AFifthFieldKeysTheCarrierOnAndOff) {
  const Band band = parse_band("145.550 80 100 12.5 4/6\n145.600 80 100\n", "test");
  ASSERT_EQ(band.signals.size(), 2u);
  EXPECT_EQ(band.signals[0].keyed_on_s, 4);
  EXPECT_EQ(band.signals[0].keyed_off_s, 6);
  EXPECT_EQ(band.signals[1].keyed_off_s, 0);

  Settings settings;
  settings.starts_with_cat_on = true;
  Transceiver radio(band, settings);
  radio.receive(std::string("\x14\x55\x50\x00\x01", 5), 0);
  // The squelch reply's first byte at time t: open while keyed (0..4, 10..14), closed between.
  auto open_at = [&](double t) {
    const auto out = radio.receive(std::string("\x20\x20\x20\x20\xE7", 5), t);
    return !out.empty() && static_cast<unsigned char>(out.front().byte) == 0x80;
  };
  EXPECT_TRUE(open_at(1));
  EXPECT_TRUE(open_at(3.9));
  EXPECT_FALSE(open_at(4.1));
  EXPECT_FALSE(open_at(9.9));
  EXPECT_TRUE(open_at(10.5));
}

TEST(BandKeying, ABadKeyingFieldNamesTheLine) {
  EXPECT_THROW(parse_band("145.550 80 100 12.5 4\n", "f"), BandError);
  EXPECT_THROW(parse_band("145.550 80 100 12.5 4/x\n", "f"), BandError);
  EXPECT_THROW(parse_band("145.550 80 100 12.5 0/5\n", "f"), BandError);
}

}  // namespace
}  // namespace korvel::sim
