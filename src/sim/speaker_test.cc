// The speaker's tone: its pitch names the signal, it follows keying and the
// squelch, and its phase runs on from one block to the next.
#include "sim/speaker.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/tone_probe.h"

namespace korvel::sim {
namespace {

constexpr int kRate = 8000;

/// The pitch of the tones table that is loudest in `x`.
std::size_t loudest_tone(const std::vector<std::int16_t>& x) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < kTones; ++i) {
    if (testing::tone_power(x, tone_hz(i), kRate) > testing::tone_power(x, tone_hz(best), kRate))
      best = i;
  }
  return best;
}

double energy(const std::vector<std::int16_t>& x) {
  return testing::mean_level(x);
}

Band three_signals() {
  return parse_band("144.300 60 100\n145.500 80 100 12.5 2/3\n432.100 40 50\n", "test");
}

TEST(Speaker, EachSignalSoundsAtItsOwnPitch) {
  const Band band = three_signals();
  for (std::size_t i = 0; i < band.signals.size(); ++i) {
    Speaker sp(band, kRate);
    sp.heard(i);
    std::vector<std::int16_t> x(kRate / 2);
    sp.render(0.5, x);  // keyed signal 1 is on the air from 0 to 2 s of every 5
    EXPECT_EQ(loudest_tone(x), i) << "signal " << i;
    EXPECT_GT(energy(x), 0);
  }
  EXPECT_EQ(tone_hz(0), 400);
  EXPECT_EQ(tone_hz(30), 3400);
  EXPECT_EQ(tone_hz(31), 400) << "the pitches go round";
}

TEST(Speaker, SilentWithTheSquelchClosedAndWhileAKeyedCarrierIsOff) {
  const Band band = three_signals();
  struct Case {
    const char* name;
    std::optional<std::size_t> heard;
    double t;
  };
  for (const Case& c : {Case{"nothing heard", std::nullopt, 0.5},
                        Case{"keyed carrier off (2 s on, 3 s off)", 1, 3.0},
                        Case{"an index past the band", 7, 0.5}}) {
    Speaker sp(band, kRate);
    sp.heard(c.heard);
    std::vector<std::int16_t> x(kRate / 4);
    sp.render(c.t, x);
    EXPECT_EQ(energy(x), 0) << c.name;
  }
}

TEST(Speaker, TheToneRunsOnAcrossBlocksWithoutAClick) {
  Speaker one(three_signals(), kRate), pieces(three_signals(), kRate);
  one.heard(0);
  pieces.heard(0);
  std::vector<std::int16_t> whole(1000), joined;
  one.render(0, whole);
  for (int k = 0; k < 10; ++k) {
    std::vector<std::int16_t> part(100);
    pieces.render(k * 100.0 / kRate, part);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, whole);
}

TEST(Speaker, AKeyedCarrierStopsWithinTheBlockWhereItGoesOff) {
  Speaker sp(three_signals(), kRate);
  sp.heard(1);
  std::vector<std::int16_t> x(kRate);  // 1.5 s to 2.5 s: on for the first half
  sp.render(1.5, x);
  const std::vector<std::int16_t> first(x.begin(), x.begin() + kRate / 2 - 8);
  const std::vector<std::int16_t> second(x.begin() + kRate / 2 + 8, x.end());
  EXPECT_GT(energy(first), 0);
  EXPECT_EQ(energy(second), 0);
}

TEST(Speaker, SignalIndexFindsTheBandsEntry) {
  const Band band = three_signals();
  EXPECT_EQ(signal_index(band, 145'500'000), 1u);
  EXPECT_EQ(signal_index(band, 145'512'500), std::nullopt);
}

}  // namespace
}  // namespace korvel::sim
