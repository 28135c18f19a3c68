#include "radio/queries.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/serial_channel.h"
#include "radio/cat.h"
#include "testing/case_names.h"
#include "testing/fake_link.h"
#include "testing/program_test.h"
#include "testing/scripted_radio.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// COM1 open on a machine whose clock of day starts where the test says.
class QueryTest : public ProgramTest {
 protected:
  explicit QueryTest(double start_of_day = 12 * 3600.0) : pc(start_of_day) {
    power_on(pc);
    open_serial(kCom1Settings);
  }
  /// Time from the query's write to now.
  double since_query() const { return pc.now() - pc.writes().back().first; }
  /// Puts the simulated radio on the line, in CAT mode and tuned to 145 MHz, its
  /// squelch open on `open_mhz` and its S-meter answering `smeter_byte` (100 reads 67).
  sim::Transceiver& simulated_radio(const std::vector<double>& open_mhz,
                                    std::uint8_t smeter_byte = 100) {
    sim::Settings settings;
    settings.fixed_smeter_byte = smeter_byte;
    settings.starts_with_cat_on = true;
    return simulated_.emplace(pc, sim::steady_signals(open_mhz), settings).model;
  }
  /// From a query's write until its whole reply is in, on an idle line.
  static double reply_time(const sim::Transceiver& r) {
    return 10 * r.settings.byte_seconds + r.settings.processing_delay + r.faults.latency;
  }
  FakeMachine pc;  ///< the PC whose COM1 the radio is on

 private:
  std::optional<sim::SimulatedRadio> simulated_;
};

class SquelchReplyTest : public QueryTest, public ::testing::WithParamInterface<int> {};

TEST_P(SquelchReplyTest, OnlyCode128IsOpen) {
  script_radio(pc, {{kSquelchQuery, reply_of(GetParam())}});
  const std::string result = squelch_status();
  EXPECT_EQ(result, GetParam() == 128 ? std::string("\x80") : std::string("0"));
  EXPECT_EQ(pc.wire(), kSquelchQuery);  // a single query, in one write
  EXPECT_EQ(pc.writes().size(), 1u);
  EXPECT_EQ(last_error, 0.0f);
  // Answered as soon as the reply is in: no waiting out the time-out.
  EXPECT_LT(since_query(), 0.1);
}

INSTANTIATE_TEST_SUITE_P(FirstBytes, SquelchReplyTest, ::testing::Values(128, 0, 127, 129, 255),
                         [](const ::testing::TestParamInfo<int>& case_info) {
                           return "first_byte_" + std::to_string(case_info.param);
                         });

TEST_F(QueryTest, SquelchOnlyTheFirstReplyByteCounts) {
  script_radio(pc, {{kSquelchQuery, std::string("\x80\x00\x00\x00\x00", 5)}});
  EXPECT_EQ(squelch_status(), "\x80");
  script_radio(pc, {{kSquelchQuery, std::string("\x00\x80\x80\x80\x80", 5)}});
  EXPECT_EQ(squelch_status(), "0");
}

TEST_F(QueryTest, SilentRadioGivesNineJustAfterHalfASecond) {
  int waits = 0;
  pc.on_wait = [&](FakeMachine&) { ++waits; };
  EXPECT_EQ(squelch_status(), "9");
  EXPECT_GT(since_query(), 0.5);
  EXPECT_LT(since_query(), 0.56);
  EXPECT_LE(waits, 10);  // blocks, does not spin
}

TEST_F(QueryTest, ThreeReplyBytesAreNoAnswer) {
  simulated_radio({145.0}, 0x64).faults.short_reply = 3;
  EXPECT_EQ(squelch_status(), "9");
  EXPECT_GT(since_query(), 0.5);
  locate(20, 1);
  EXPECT_EQ(smeter(), "");
  EXPECT_GT(since_query(), 0.5);
  EXPECT_EQ(trimmed(0, 20), "- S-Meter not responding");
}

TEST_F(QueryTest, ReplyThatStopsAfterFourBytesDoesNotHang) {
  simulated_radio({145.0}, 0x64).faults.short_reply = 4;
  EXPECT_EQ(squelch_status(), "\x80");
  EXPECT_LT(since_query(), 1.0);
  EXPECT_EQ(smeter(), " 67");
  EXPECT_LT(since_query(), 1.0);
}

TEST_F(QueryTest, StrayBytesAreFlushedBeforeTheQuery) {
  // The rest of an earlier reply: it would read as an open squelch.
  sim::Transceiver& closed = simulated_radio({});
  pc.arrive(std::string(5, '\x80'));
  EXPECT_EQ(squelch_status(), "0");
  EXPECT_EQ(serial_bytes_waiting(), 0);

  // Without a reply the strays must not count towards the four bytes.
  closed.faults.no_reply = true;
  pc.arrive(std::string(4, '\x80'));
  EXPECT_EQ(squelch_status(), "9");

  closed.faults.no_reply = false;
  pc.arrive(std::string(6, '\x30'));
  EXPECT_EQ(smeter(), " 67");
}

TEST_F(QueryTest, FailedQueryWriteGivesNineAtOnce) {
  simulated_radio({145.0});
  const double before = pc.now();
  pc.fail_serial_write(1, kDeviceIoError);
  EXPECT_EQ(squelch_status(), "9");
  EXPECT_EQ(pc.now(), before);
  EXPECT_EQ(last_error, 57.0f);
  EXPECT_EQ(trimmed(0, 1), "");
}

TEST_F(QueryTest, SquelchClearsLastErrorAndLeavesItsHandlerInForce) {
  simulated_radio({});
  last_error = 24;
  EXPECT_EQ(squelch_status(), "0");
  EXPECT_EQ(last_error, 0.0f);
  // After the return, errors are still recorded and skipped.
  EXPECT_FALSE(ends([] { raise_error(kDeviceTimeout); }));
  EXPECT_EQ(last_error, 24.0f);
}

class SquelchAtMidnightTest : public QueryTest {
 protected:
  SquelchAtMidnightTest() : QueryTest(86400.0 - 0.2) {}
};

TEST_F(SquelchAtMidnightTest, SilentWaitAcrossMidnightStillEndsAfterHalfASecond) {
  int waits = 0;
  pc.on_wait = [&](FakeMachine&) { ++waits; };
  EXPECT_EQ(squelch_status(), "9");
  EXPECT_GT(since_query(), 0.5);
  EXPECT_LT(since_query(), 0.56);
  EXPECT_LE(waits, 10);
}

TEST_F(SquelchAtMidnightTest, ReplyAfterTheWrapIsTaken) {
  sim::Transceiver& slow = simulated_radio({145.0});
  slow.faults.latency = 0.35;
  EXPECT_EQ(squelch_status(), "\x80");
  EXPECT_NEAR(since_query(), reply_time(slow), 0.003);
}

class SmeterReadingTest : public QueryTest,
                          public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SmeterReadingTest, FirstByteGivesThePercentReading) {
  const auto [raw, reading] = GetParam();
  script_radio(pc, {{kSmeterQuery, reply_of(raw)}});
  EXPECT_EQ(smeter(), " " + std::to_string(reading)) << raw;
  EXPECT_EQ(pc.wire(), kSmeterQuery);
}

std::vector<std::pair<int, int>> smeter_table() {
  std::vector<std::pair<int, int>> rows;
  for (int raw = 0; raw <= 26; ++raw) rows.emplace_back(raw, 0);
  rows.insert(rows.end(), {{27, 1},
                           {50, 24},
                           {86, 60},
                           {87, 59},
                           {88, 60},
                           {90, 61},
                           {100, 67},
                           {150, 89},
                           {200, 100},
                           {238, 100},
                           {248, 99},
                           {255, 99}});
  for (int raw = 206; raw <= 237; ++raw) rows.emplace_back(raw, 101);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, SmeterReadingTest, ::testing::ValuesIn(smeter_table()),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& case_info) {
                           return "raw_" + std::to_string(case_info.param.first) + "_reads_" +
                                  std::to_string(case_info.param.second);
                         });

TEST_F(QueryTest, SilentSmeterWritesItsMessageInTheColoursInForce) {
  select_page(1, 1);
  locate(20, 1);
  color(7, 1);
  last_error = 0;
  EXPECT_EQ(smeter(), "");
  EXPECT_GT(since_query(), 0.5);
  EXPECT_LT(since_query(), 0.56);
  EXPECT_EQ(trimmed(1, 20), "- S-Meter not responding");
  EXPECT_EQ(cell(1, 20, 1).fg, 7);
  EXPECT_EQ(cell(1, 20, 1).bg, 1);
  EXPECT_EQ(screen().row(), 21);  // the line was ended
  EXPECT_EQ(screen().col(), 1);
  EXPECT_EQ(pc.wire(), kSmeterQuery);
  EXPECT_EQ(last_error, 0.0f);  // neither cleared nor set
}

TEST_F(QueryTest, SmeterFailureEndsWithItsMessageAndCatOff) {
  simulated_radio({145.0});
  pc.fail_serial_write(1, kDeviceIoError);
  EXPECT_TRUE(ends([] { smeter(); }));
  EXPECT_EQ(trimmed(0, 1), "- error in smeter function  57");
  EXPECT_EQ(pc.wire(), kCatOff);
}

class SmeterAtMidnightTest : public QueryTest {
 protected:
  SmeterAtMidnightTest() : QueryTest(86400.0 - 0.1) {}
};

TEST_F(SmeterAtMidnightTest, WaitAtTheWrapEndsAtOnceWithTheMessage) {
  simulated_radio({145.0}).faults.latency = 0.3;
  EXPECT_EQ(smeter(), "");
  EXPECT_NEAR(since_query(), 0.1, 0.01);
  EXPECT_EQ(trimmed(0, 1), "- S-Meter not responding");
}

class SimulatedRadioQueryTest : public QueryTest {
 protected:
  SimulatedRadioQueryTest() : sim(pc, {145.5}, 100) { serial_print(cat_on_command(), false); }
  sim::SimulatedRadio sim;
};

TEST_F(SimulatedRadioQueryTest, OpenSquelchAndItsReadingAtTheLinesPace) {
  serial_print(frequency_command(" 145500"), false);
  EXPECT_EQ(squelch_status(), "\x80");
  // Taken as soon as the reply is in (tens of ms at 4800 baud), not at the time-out.
  EXPECT_LT(since_query(), 0.1);
  EXPECT_EQ(smeter(), " 67");
  serial_print(frequency_command(" 145510"), false);
  EXPECT_EQ(squelch_status(), "0");
}

TEST_F(SimulatedRadioQueryTest, RepliesCutShortOrLateAreHandled) {
  struct Case {
    int short_reply;
    double latency;
    const char* squelch;
  };
  // Four bytes reach the threshold; the fifth never comes and the read gives up.
  const Case cases[] = {{4, 0, "0"}, {3, 0, "9"}, {0, 0.4, "0"}, {0, 0.6, "9"}};
  for (const Case& c : cases) {
    sim.model.faults.short_reply = c.short_reply;
    sim.model.faults.latency = c.latency;
    EXPECT_EQ(squelch_status(), c.squelch) << c.short_reply << " " << c.latency;
    EXPECT_LT(since_query(), 1.2) << c.short_reply << " " << c.latency;
    // Let whatever is still on its way arrive; the next query flushes it.
    idle(1.0);
  }
}

}  // namespace
}  // namespace korvel
