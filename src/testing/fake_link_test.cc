#include "testing/fake_link.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cat/smeter_curve.h"
#include "testing/wire_bytes.h"

namespace korvel::sim {
namespace {

using namespace korvel::testing;

struct FakeLinkTest : ::testing::Test {
  FakeMachine fm;
  void SetUp() override { ASSERT_EQ(fm.serial_open(1), 0); }
  /// Moves the virtual clock to time t, as the program's waits do.
  void run_until(double t) {
    while (fm.now() < t) fm.wait(t - fm.now());
  }
  /// Sends a query and waits a generous time for the whole reply.
  std::string ask(const std::string& query) {
    fm.serial_take(1000);
    fm.serial_write(query);
    run_until(fm.now() + 0.1);
    return fm.serial_take(1000);
  }
};

TEST_F(FakeLinkTest, RadioAnswersOnTheFakeLine) {
  SimulatedRadio radio(fm, {145.500, 1296.1});
  fm.serial_write(kCatOn);
  fm.serial_write(tune_frame(0x14, 0x55, 0x00, 0x00));
  EXPECT_EQ(ask(kSquelchQuery), std::string(5, '\x80'));
  EXPECT_EQ(ask(kSmeterQuery),
            std::string(5, static_cast<char>(SimulatedRadio::kDefaultSmeterByte)));
  EXPECT_EQ(smeter_percent(SimulatedRadio::kDefaultSmeterByte), 80);
  fm.serial_write(tune_frame(0x14, 0x55, 0x05, 0x00));  // 5 kHz off: steady signals have no width
  EXPECT_EQ(ask(kSquelchQuery), std::string(5, '\x00'));
  fm.serial_write(tune_frame(0xC9, 0x61, 0x00, 0x00));
  EXPECT_EQ(ask(kSquelchQuery), std::string(5, '\x80'));
  EXPECT_EQ(radio.model.frequency_hz(), 1'296'100'000);
}

TEST_F(FakeLinkTest, ReplyBytesArriveOneByOneAtLineSpeed) {
  SimulatedRadio radio(fm, {}, 0x40);
  fm.serial_write(kCatOn);
  run_until(1);
  const double sent = fm.now();
  fm.serial_write(kSmeterQuery);
  const double byte = 11.0 / 4800, delay = 0.005;
  const double first = sent + 6 * byte + delay;
  run_until(first - 1e-4);
  EXPECT_EQ(fm.serial_waiting(), 0);
  run_until(first + 2 * byte + 1e-6);  // three bytes in
  EXPECT_EQ(fm.serial_waiting(), 3);
  run_until(sent + 10 * byte + delay + 1e-6);  // about 27.9 ms after the query went out
  EXPECT_EQ(fm.serial_take(5), std::string(5, '\x40'));
}

TEST_F(FakeLinkTest, FaultsAndLogAreReachedThroughTheModel) {
  SimulatedRadio radio(fm, {145.500});
  fm.serial_write(kCatOn);
  fm.serial_write(tune_frame(0x14, 0x55, 0x00, 0x00));
  radio.model.faults.short_reply = 3;
  EXPECT_EQ(ask(kSquelchQuery), std::string(3, '\x80'));
  radio.model.faults = {};
  radio.model.faults.no_reply = true;
  EXPECT_EQ(ask(kSquelchQuery), "");
  EXPECT_EQ(radio.model.log_texts()[1], "set-frequency 145.500000 MHz");
  // The program writes CAT off with its CR: the radio hears it as CAT off.
  fm.serial_write(kCatOff);
  EXPECT_FALSE(radio.model.cat_on());
}

TEST_F(FakeLinkTest, HooksRunAtTheWriteWithTheCountAndBeforeTheReply) {
  SimulatedRadio radio(fm, {145.500});
  std::vector<std::pair<long, double>> tunes;
  radio.on_tune = [&](FakeMachine& m, long n) { tunes.emplace_back(n, m.now()); };
  radio.on_squelch_query = [&](FakeMachine&, long n) {
    if (n == 2) radio.model.faults.no_reply = true;  // a hook may still change the answer
  };
  fm.serial_write(kCatOn);
  run_until(1);
  fm.serial_write(tune_frame(0x14, 0x55, 0x00, 0x00));
  EXPECT_EQ(ask(kSquelchQuery), std::string(5, '\x80'));
  run_until(2);
  fm.serial_write(tune_frame(0x14, 0x55, 0x00, 0x00));
  EXPECT_EQ(ask(kSquelchQuery), "");
  EXPECT_EQ(tunes, (std::vector<std::pair<long, double>>{{1, 1.0}, {2, 2.0}}));
}

TEST_F(FakeLinkTest, RadioOnABandOfItsOwn) {
  Settings settings;
  settings.processing_delay = 0.2;
  SimulatedRadio radio(fm, parse_band("433.500 60 100 12.5\n", "test"), settings);
  fm.serial_write(kCatOn);
  fm.serial_write(tune_frame(0x43, 0x35, 0x02, 0x50));  // 2.5 kHz off, within the bandwidth
  fm.serial_write(kSquelchQuery);
  run_until(fm.now() + 0.1);
  EXPECT_EQ(fm.serial_waiting(), 0);  // the slow radio has not answered yet
  run_until(fm.now() + 0.2);
  EXPECT_EQ(fm.serial_take(5), std::string(5, '\x80'));
  fm.serial_write(kSmeterQuery);
  run_until(fm.now() + 0.3);
  EXPECT_EQ(smeter_percent(static_cast<std::uint8_t>(fm.serial_take(5)[0])), 60);
}

}  // namespace
}  // namespace korvel::sim
