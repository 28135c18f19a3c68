#include "radio/queries.h"

#include <string>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/serial_channel.h"
#include "radio/cat.h"
#include "sim/fake_link.h"
#include "testing/case_names.h"
#include "testing/program_test.h"
#include "testing/scripted_radio.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// A radio on COM1, on a machine whose clock of day starts where the test says.
class QueryTest : public ProgramTest {
 protected:
  explicit QueryTest(double start_of_day = 12 * 3600.0) : radio(start_of_day) {
    power_on(radio);
    open_serial(kCom1Settings);
  }
  /// Time from the query's write to now.
  double since_query() const { return radio.now() - radio.writes().back().first; }
  FakeMachine radio;
};

class SquelchReplyTest : public QueryTest, public ::testing::WithParamInterface<int> {};

TEST_P(SquelchReplyTest, OnlyCode128IsOpen) {
  script_radio(radio, {{kSquelchQuery, reply_of(GetParam())}});
  const std::string result = squelch_status();
  EXPECT_EQ(result, GetParam() == 128 ? std::string("\x80") : std::string("0"));
  EXPECT_EQ(radio.wire(), kSquelchQuery);  // a single query, in one write
  EXPECT_EQ(radio.writes().size(), 1u);
  EXPECT_EQ(last_error, 0.0f);
  // Answered as soon as the reply is in: no waiting out the time-out.
  EXPECT_LT(since_query(), 0.1);
}

INSTANTIATE_TEST_SUITE_P(FirstBytes, SquelchReplyTest, ::testing::Values(128, 0, 127, 129, 255),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "first_byte_" + std::to_string(info.param);
                         });

TEST_F(QueryTest, SquelchOnlyTheFirstReplyByteCounts) {
  script_radio(radio, {{kSquelchQuery, std::string("\x80\x00\x00\x00\x00", 5)}});
  EXPECT_EQ(squelch_status(), "\x80");
  script_radio(radio, {{kSquelchQuery, std::string("\x00\x80\x80\x80\x80", 5)}});
  EXPECT_EQ(squelch_status(), "0");
}

TEST_F(QueryTest, SilentRadioGivesNineJustAfterHalfASecond) {
  int waits = 0;
  radio.on_wait = [&](FakeMachine&) { ++waits; };
  EXPECT_EQ(squelch_status(), "9");
  EXPECT_GT(since_query(), 0.5);
  EXPECT_LT(since_query(), 0.56);
  EXPECT_LE(waits, 10);  // blocks, does not spin
}

TEST_F(QueryTest, ThreeReplyBytesAreNoAnswer) {
  script_radio(radio,
               {{kSquelchQuery, std::string(3, '\x80')}, {kSmeterQuery, std::string(3, '\x64')}});
  EXPECT_EQ(squelch_status(), "9");
  EXPECT_GT(since_query(), 0.5);
  locate(20, 1);
  EXPECT_EQ(smeter(), "");
  EXPECT_GT(since_query(), 0.5);
  EXPECT_EQ(trimmed(0, 20), "- S-Meter not responding");
}

TEST_F(QueryTest, ReplyThatStopsAfterFourBytesDoesNotHang) {
  script_radio(radio,
               {{kSquelchQuery, std::string(4, '\x80')}, {kSmeterQuery, std::string(4, '\x64')}});
  EXPECT_EQ(squelch_status(), "\x80");
  EXPECT_LT(since_query(), 1.0);
  EXPECT_EQ(smeter(), " 67");
  EXPECT_LT(since_query(), 1.0);
}

TEST_F(QueryTest, StrayBytesAreFlushedBeforeTheQuery) {
  // The rest of an earlier reply: it would read as an open squelch.
  radio.arrive(std::string(5, '\x80'));
  script_radio(radio, {{kSquelchQuery, reply_of(0)}});
  EXPECT_EQ(squelch_status(), "0");
  EXPECT_EQ(serial_bytes_waiting(), 0);

  // Without a reply the strays must not count towards the four bytes.
  script_radio(radio, {});
  radio.arrive(std::string(4, '\x80'));
  EXPECT_EQ(squelch_status(), "9");

  radio.arrive(std::string(6, '\x30'));
  script_radio(radio, {{kSmeterQuery, reply_of(100)}});
  EXPECT_EQ(smeter(), " 67");
}

TEST_F(QueryTest, FailedQueryWriteGivesNineAtOnce) {
  script_radio(radio, {{kSquelchQuery, reply_of(128)}});
  const double before = radio.now();
  radio.fail_serial_write(1, kDeviceIoError);
  EXPECT_EQ(squelch_status(), "9");
  EXPECT_EQ(radio.now(), before);
  EXPECT_EQ(last_error, 57.0f);
  EXPECT_EQ(trimmed(0, 1), "");
}

TEST_F(QueryTest, SquelchClearsLastErrorAndLeavesItsHandlerInForce) {
  script_radio(radio, {{kSquelchQuery, reply_of(0)}});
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
  radio.on_wait = [&](FakeMachine&) { ++waits; };
  EXPECT_EQ(squelch_status(), "9");
  EXPECT_GT(since_query(), 0.5);
  EXPECT_LT(since_query(), 0.56);
  EXPECT_LE(waits, 10);
}

TEST_F(SquelchAtMidnightTest, ReplyAfterTheWrapIsTaken) {
  script_radio(radio, {{kSquelchQuery, reply_of(128)}}, 0.35);
  EXPECT_EQ(squelch_status(), "\x80");
  EXPECT_NEAR(since_query(), 0.35, 0.01);
}

class SmeterReadingTest : public QueryTest,
                          public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SmeterReadingTest, FirstByteGivesThePercentReading) {
  const auto [raw, reading] = GetParam();
  script_radio(radio, {{kSmeterQuery, reply_of(raw)}});
  EXPECT_EQ(smeter(), " " + std::to_string(reading)) << raw;
  EXPECT_EQ(radio.wire(), kSmeterQuery);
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
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                           return "raw_" + std::to_string(info.param.first) + "_reads_" +
                                  std::to_string(info.param.second);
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
  EXPECT_EQ(radio.wire(), kSmeterQuery);
  EXPECT_EQ(last_error, 0.0f);  // neither cleared nor set
}

TEST_F(QueryTest, SmeterFailureEndsWithItsMessageAndCatOff) {
  script_radio(radio, {{kSmeterQuery, reply_of(100)}});
  radio.fail_serial_write(1, kDeviceIoError);
  EXPECT_TRUE(ends([] { smeter(); }));
  EXPECT_EQ(trimmed(0, 1), "- error in smeter function  57");
  EXPECT_EQ(radio.wire(), kCatOff);
}

class SmeterAtMidnightTest : public QueryTest {
 protected:
  SmeterAtMidnightTest() : QueryTest(86400.0 - 0.1) {}
};

TEST_F(SmeterAtMidnightTest, WaitAtTheWrapEndsAtOnceWithTheMessage) {
  script_radio(radio, {{kSmeterQuery, reply_of(100)}}, 0.3);
  EXPECT_EQ(smeter(), "");
  EXPECT_NEAR(since_query(), 0.1, 0.01);
  EXPECT_EQ(trimmed(0, 1), "- S-Meter not responding");
}

class SimulatedRadioQueryTest : public QueryTest {
 protected:
  SimulatedRadioQueryTest() : sim(radio, {145.5}, 100) { serial_print(cat_on_command(), false); }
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
