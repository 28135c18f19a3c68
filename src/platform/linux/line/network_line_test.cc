// COM1 over the network, through the real machine: a raw TCP stream and a
// radio server, with the test playing the far end on a loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "cat/smeter_curve.h"
#include "platform/errors.h"
#include "platform/linux/host/host_notes.h"
#include "platform/linux/line/line_open.h"
#include "platform/linux/real_machine.h"
#include "testing/loopback_server.h"
#include "testing/real_test_support.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace std::string_literals;
using namespace korvel::testing;
using testing::LoopbackServer;
using testing::ScopedEnv;
using testing::seconds_now;
using testing::wakeups_in_300ms;

std::string all_notes() {
  std::string s;
  for (const std::string& n : take_host_notes()) s += n + "\n";
  return s;
}

class NetworkLine : public ::testing::Test {
 protected:
  NetworkLine() { take_host_notes(); }
  ~NetworkLine() override { take_host_notes(); }
  ScopedEnv headless_{"KORVEL_HEADLESS", "1"};
  LoopbackServer server_;
};

TEST_F(NetworkLine, TcpCarriesEveryByteUnchangedBothWays) {
  ScopedEnv com("KORVEL_COM1", "tcp:" + server_.address());
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  ASSERT_TRUE(server_.accept_line());
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  ASSERT_EQ(m->serial_write(bytes), 0);
  EXPECT_EQ(server_.receive(bytes), bytes);
  ASSERT_TRUE(server_.send(bytes));
  const double end = seconds_now() + 2;
  while (m->serial_waiting() < 256 && seconds_now() < end) m->wait(0.1);
  EXPECT_EQ(m->serial_take(1000), bytes);
  EXPECT_EQ(all_notes(), "");
}

TEST_F(NetworkLine, AServerThatGoesAwayIsAHungUpLine) {
  const std::string where = "127.0.0.1 port " + std::to_string(server_.port());
  struct Case {
    std::string value;
    std::string note;  // on standard error at the end
  };
  const Case cases[] = {
      {"tcp:" + server_.address(), where + " closed the connection"},
      {"gqrx:" + server_.address(), "gqrx at " + where + ": the server closed the connection"},
  };
  for (const auto& [value, note] : cases) {
    ScopedEnv com("KORVEL_COM1", value);
    auto m = make_real_machine();
    ASSERT_EQ(m->serial_open(1), 0) << value;
    ASSERT_TRUE(server_.accept_line()) << value;
    server_.hang_up();
    EXPECT_LE(wakeups_in_300ms(*m), 20) << value;  // about 6; a spinning wait makes thousands
    EXPECT_EQ(m->serial_write(kSquelchQuery), kDeviceIoError) << value;
    EXPECT_EQ(m->serial_waiting(), 0) << value;
    EXPECT_EQ(all_notes(), "korvel: COM1 (KORVEL_COM1=" + value + "): " + note + "\n");
  }
}

// The last bytes and the end of input come together: the bytes are read whole,
// and the end still hangs the line up, with or without a wait between.
TEST_F(NetworkLine, BytesJustBeforeTheServerGoesAwayAreKept) {
  for (const bool wait_first : {false, true}) {
    ScopedEnv com("KORVEL_COM1", "tcp:" + server_.address());
    auto m = make_real_machine();
    ASSERT_EQ(m->serial_open(1), 0) << wait_first;
    ASSERT_TRUE(server_.accept_line()) << wait_first;
    ASSERT_TRUE(server_.send("reply"));
    server_.hang_up();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (wait_first) m->wait(0.1);
    EXPECT_EQ(m->serial_waiting(), 5) << wait_first;
    EXPECT_EQ(m->serial_take(10), "reply") << wait_first;
    EXPECT_EQ(m->serial_write(kSquelchQuery), kDeviceIoError) << wait_first;
    EXPECT_EQ(m->serial_waiting(), 0) << wait_first;
    EXPECT_EQ(all_notes(), "korvel: COM1 (KORVEL_COM1=tcp:" + server_.address() +
                               "): 127.0.0.1 port " + std::to_string(server_.port()) +
                               " closed the connection\n")
        << wait_first;
  }
}

TEST_F(NetworkLine, AReplyEntersOnlyWhenTheServerHasAnswered) {
  ScopedEnv com("KORVEL_COM1", "gqrx:" + server_.address());
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  ASSERT_TRUE(server_.accept_line());
  ASSERT_EQ(m->serial_write(kSquelchQuery), 0);
  EXPECT_EQ(server_.receive("l SQL\n"), "l STRENGTH\nl SQL\n");
  // Asked and not answered: nothing to read, and waits still last their time.
  EXPECT_EQ(m->serial_waiting(), 0);
  EXPECT_LE(wakeups_in_300ms(*m), 20);
  std::thread answer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(server_.send("-20.0\n-50.0\n"));
  });
  const double start = seconds_now();
  m->wait(5.0);  // wakes for the answer, not before
  const double took = seconds_now() - start;
  answer.join();
  EXPECT_GE(took, 0.05);
  EXPECT_LT(took, 2.0);
  EXPECT_EQ(m->serial_take(10), std::string(5, '\x80'));
}

TEST_F(NetworkLine, ASlowServersAnswerIsNoReply) {
  ScopedEnv com("KORVEL_COM1", "gqrx:" + server_.address());
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  ASSERT_TRUE(server_.accept_line());
  ASSERT_EQ(m->serial_write(kSquelchQuery), 0);
  server_.receive("l SQL\n");
  m->wait(0.6);  // longer than the program waits for a reply
  ASSERT_TRUE(server_.send("-20.0\n-50.0\n"));
  m->wait(0.3);
  EXPECT_EQ(m->serial_waiting(), 0);
}

TEST_F(NetworkLine, AServerThatStopsAnsweringBecomesAHungUpLine) {
  ScopedEnv com("KORVEL_COM1", "gqrx:" + server_.address());
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  ASSERT_TRUE(server_.accept_line());
  // Connected and silent: a slow server may fall behind, but not without end.
  int writes = 0;
  int rc = 0;
  while (rc == 0 && writes < 5000) {
    rc = m->serial_write(kSquelchQuery);
    ++writes;
  }
  EXPECT_EQ(rc, kDeviceIoError);
  EXPECT_GT(writes, 100);
  EXPECT_LT(writes, 1000);
  EXPECT_NE(all_notes().find("): gqrx at 127.0.0.1 port " + std::to_string(server_.port()) +
                             ": the server left 256 commands unanswered\n"),
            std::string::npos);
}

TEST_F(NetworkLine, ServersThatCannotBeReachedAreUnavailableDevices) {
  LoopbackServer closed;
  const std::string refused = closed.address();
  closed.close_listener();
  struct Case {
    std::string value;
    std::string note;  // what the operator reads on standard error
  };
  const Case cases[] = {
      {"tcp:" + refused, "korvel: COM1 (KORVEL_COM1=tcp:" + refused + "): cannot connect to " +
                             "127.0.0.1 port " + std::to_string(closed.port()) +
                             ": Connection refused\n"},
      {"rigctld:" + refused, "): cannot connect to 127.0.0.1 port " +
                                 std::to_string(closed.port()) + ": Connection refused\n"},
      // An empty label: the resolver refuses the name itself, and no query leaves the machine.
      {"gqrx:no-such-host..invalid",
       "(KORVEL_COM1=gqrx:no-such-host..invalid): cannot connect to "
       "no-such-host..invalid port 7356: unknown host\n"},
  };
  for (const Case& c : cases) {
    ScopedEnv com("KORVEL_COM1", c.value);
    auto m = make_real_machine();
    EXPECT_EQ(m->serial_open(1), kDeviceUnavailable) << c.value;  // as a missing serial device
    EXPECT_EQ(m->serial_write(kSquelchQuery), kBadFileNameOrNumber) << c.value;
    const std::string notes = all_notes();
    EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
  }
}

TEST_F(NetworkLine, ARigctldThatDoesNotAnswerIsUnavailable) {
  ScopedEnv com("KORVEL_COM1", "rigctld:" + server_.address());
  auto m = make_real_machine();
  std::thread far_end([this] {
    if (!server_.accept_line()) return;
    server_.receive("\\dump_state\n");
    server_.hang_up();
  });
  EXPECT_EQ(m->serial_open(1), kDeviceUnavailable);
  far_end.join();
  EXPECT_EQ(all_notes(), "korvel: COM1 (KORVEL_COM1=rigctld:" + server_.address() +
                             "): rigctld at 127.0.0.1 port " + std::to_string(server_.port()) +
                             ": the server closed the connection\n");
}

// The opening's answer names the radio: an FT-736R's raw S-meter byte passes as it is.
TEST_F(NetworkLine, RigctldIsAskedOnceWhichRadioItDrives) {
  struct Case {
    int model;
    std::string level_command;
    std::string level_answer;
    std::string reply;
  };
  const Case cases[] = {
      {1010, "+l RAWSTR\n", "get_level: RAWSTR\n120\nRPRT 0\n", std::string(5, 'x')},
      // S9+60, the top of the meter, on the program's own curve.
      {1, "+l STRENGTH\n", "get_level: STRENGTH\n60\nRPRT 0\n",
       std::string(5, static_cast<char>(smeter_byte_nearest(100)))},
  };
  for (const Case& c : cases) {
    ScopedEnv com("KORVEL_COM1", "rigctld:" + server_.address());
    auto m = make_real_machine();
    std::string opening;
    std::thread far_end([&] {
      if (!server_.accept_line()) return;
      opening = server_.receive("\n");
      server_.send("dump_state:\n1\n" + std::to_string(c.model) + "\n0\nRPRT 0\n");
    });
    const int rc = m->serial_open(1);
    far_end.join();
    ASSERT_EQ(rc, 0) << c.model << all_notes();
    EXPECT_EQ(opening, "+\\dump_state\n") << c.model;
    ASSERT_EQ(m->serial_write(kSmeterQuery), 0) << c.model;
    EXPECT_EQ(server_.receive(c.level_command), c.level_command) << c.model;
    ASSERT_TRUE(server_.send(c.level_answer));
    const double end = seconds_now() + 2;
    while (m->serial_waiting() < 5 && seconds_now() < end) m->wait(0.05);
    EXPECT_EQ(m->serial_take(10), c.reply) << c.model;
    EXPECT_EQ(all_notes(), "") << c.model;
    server_.hang_up();
  }
}

// A reply later than the program waits must not pass for the next query's:
// after a time-out the next command waits for the line to go quiet first.
TEST_F(NetworkLine, ATcpReplyAfterTheTimeOutIsNoReplyToTheNextQuery) {
  ScopedEnv com("KORVEL_COM1", "tcp:" + server_.address());
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  ASSERT_TRUE(server_.accept_line());
  ASSERT_EQ(m->serial_write(kSquelchQuery), 0);
  std::thread late([this] {
    server_.receive(kSquelchQuery);
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_TRUE(server_.send(std::string(5, '\x80')));  // open, too late
  });
  m->wait(0.55);  // the program gives up on the reply
  EXPECT_EQ(m->serial_waiting(), 0);
  ASSERT_EQ(m->serial_write(tune_frame(0x14, 0x50, 0x10, 0x00)), 0);  // the next step
  while (m->serial_waiting() != 0) m->serial_take(1);
  ASSERT_EQ(m->serial_write(kSquelchQuery), 0);
  m->wait(0.3);
  late.join();
  EXPECT_EQ(m->serial_waiting(), 0) << "the late reply was taken for the next query's";
  // A reply in time is read as ever, without a guard.
  ASSERT_TRUE(server_.send(std::string(5, '\0')));
  const double end = seconds_now() + 2;
  while (m->serial_waiting() < 5 && seconds_now() < end) m->wait(0.05);
  EXPECT_EQ(m->serial_take(5), std::string(5, '\0'));
}

// Bytes that arrived before a query went out are no part of its reply.
TEST_F(NetworkLine, ATcpReplyBegunBeforeTheQueryIsNotItsReply) {
  ScopedEnv com("KORVEL_COM1", "tcp:" + server_.address());
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  ASSERT_TRUE(server_.accept_line());
  ASSERT_TRUE(server_.send("\x80\x80\x80"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(m->serial_write(kSquelchQuery), 0);
  ASSERT_TRUE(server_.send(std::string(5, '\0')));
  const double end = seconds_now() + 2;
  while (m->serial_waiting() < 5 && seconds_now() < end) m->wait(0.05);
  EXPECT_EQ(m->serial_take(10), std::string(5, '\0'));
}

TEST_F(NetworkLine, ARigctldThatRefusesDumpStateIsSaidToAtOnce) {
  ScopedEnv com("KORVEL_COM1", "rigctld:" + server_.address());
  auto m = make_real_machine();
  std::thread far_end([this] {
    if (!server_.accept_line()) return;
    server_.receive("\\dump_state\n");
    server_.send("RPRT -1\n");
  });
  EXPECT_EQ(m->serial_open(1), kDeviceUnavailable);
  far_end.join();
  EXPECT_EQ(all_notes(), "korvel: COM1 (KORVEL_COM1=rigctld:" + server_.address() +
                             "): rigctld at 127.0.0.1 port " + std::to_string(server_.port()) +
                             ": it refused \\dump_state (RPRT -1)\n");
}

TEST_F(NetworkLine, BadValuesAreRefusedBeforeAnythingIsSent) {
  const char* values[] = {"tcp:", "rigctld:host:notaport", "serial:/dev/ttyS0"};
  for (const char* value : values) {
    ScopedEnv com("KORVEL_COM2", value);
    auto m = make_real_machine();
    EXPECT_EQ(m->serial_open(2), kBadFileName) << value;
    const std::string notes = all_notes();
    EXPECT_EQ(notes.rfind("korvel: COM2 (KORVEL_COM2=" + std::string(value) + "): ", 0), 0u)
        << notes;
  }
}

// With the reconnect setting a server that goes away leaves a lost line whose
// writes go nowhere; dialling again opens it anew, a radio server's opening too.
TEST_F(NetworkLine, WithReconnectALostServerIsDialledAgainWithItsOpening) {
  const std::string dump_state = "dump_state:\n1\n1010\n0\nRPRT 0\n";
  for (const std::string scheme : {"tcp:", "rigctld:"}) {
    const bool rigctld = scheme == "rigctld:";
    ScopedEnv com("KORVEL_COM1", scheme + server_.address());
    ScopedEnv reconnect("KORVEL_RECONNECT", "60");
    auto m = make_real_machine();
    // The far end: accepts, and for rigctld answers its opening.
    std::string opening;
    const auto serve = [&] {
      if (!server_.accept_line()) return;
      if (!rigctld) return;
      opening = server_.receive("\n");
      server_.send(dump_state);
    };
    std::thread first(serve);
    ASSERT_EQ(m->serial_open(1), 0) << scheme << all_notes();
    first.join();
    EXPECT_EQ(m->serial_reconnect_seconds(), 60) << scheme;
    EXPECT_FALSE(m->serial_lost()) << scheme;

    server_.hang_up();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(m->serial_lost()) << scheme;
    EXPECT_EQ(m->serial_write(kSquelchQuery), 0) << scheme << ": goes nowhere";

    opening.clear();
    std::thread again(serve);
    EXPECT_EQ(m->serial_redial(), 0) << scheme << all_notes();
    again.join();
    EXPECT_EQ(opening, rigctld ? "+\\dump_state\n" : "") << scheme;
    EXPECT_FALSE(m->serial_lost()) << scheme;
    ASSERT_EQ(m->serial_write(kSquelchQuery), 0) << scheme;
    EXPECT_FALSE(server_.receive(rigctld ? "\n" : kSquelchQuery).empty()) << scheme;

    // Given up: the line stays hung up and fails as it does without the setting.
    server_.hang_up();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(m->serial_lost()) << scheme;
    m->serial_give_up();
    EXPECT_FALSE(m->serial_lost()) << scheme;
    EXPECT_EQ(m->serial_write(kSquelchQuery), kDeviceIoError) << scheme;
    EXPECT_NE(all_notes().find("korvel: COM1: gave up dialling the line again after 60 s "
                               "(KORVEL_RECONNECT=60)\n"),
              std::string::npos)
        << scheme;
  }
}

// A loss the radio made good (it answered on the line dialled again) is no
// fault of the run: its note goes; one it never made good stays for the end.
TEST_F(NetworkLine, TheNoteOfAHangUpGoesOnlyOnceTheRadioAnswersAgain) {
  const std::string where = "127.0.0.1 port " + std::to_string(server_.port());
  const std::string dump_state = "dump_state:\n1\n1010\n0\nRPRT 0\n";
  struct Case {
    std::string scheme;
    std::string note;
  };
  for (const Case& c :
       {Case{"tcp:", where + " closed the connection"},
        Case{"rigctld:", "rigctld at " + where + ": the server closed the connection"}}) {
    for (const bool answered : {true, false}) {
      ScopedEnv com("KORVEL_COM1", c.scheme + server_.address());
      ScopedEnv reconnect("KORVEL_RECONNECT", "60");
      auto m = make_real_machine();
      const auto serve = [&] {
        if (!server_.accept_line() || c.scheme != "rigctld:") return;
        server_.receive("\n");
        server_.send(dump_state);
      };
      std::thread first(serve);
      ASSERT_EQ(m->serial_open(1), 0) << c.scheme << all_notes();
      first.join();
      server_.hang_up();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ASSERT_TRUE(m->serial_lost()) << c.scheme;
      std::thread again(serve);
      ASSERT_EQ(m->serial_redial(), 0) << c.scheme << all_notes();
      again.join();
      if (answered) m->serial_back();
      const std::string want = answered ? ""
                                        : "korvel: COM1 (KORVEL_COM1=" + c.scheme +
                                              server_.address() + "): " + c.note + "\n";
      EXPECT_EQ(all_notes(), want) << c.scheme << (answered ? " answered" : " silent");
      server_.hang_up();
    }
  }
}

TEST_F(NetworkLine, WithoutReconnectAHangUpFailsTheWriteAsEver) {
  ScopedEnv com("KORVEL_COM1", "tcp:" + server_.address());
  for (const char* value : {"", "0"}) {
    ScopedEnv reconnect("KORVEL_RECONNECT", value);
    auto m = make_real_machine();
    ASSERT_EQ(m->serial_open(1), 0) << value;
    ASSERT_TRUE(server_.accept_line()) << value;
    EXPECT_EQ(m->serial_reconnect_seconds(), 0) << value;
    server_.hang_up();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(m->serial_lost()) << value;
    m->wait(0.1);  // the end of input is seen
    EXPECT_FALSE(m->serial_lost()) << value;
    EXPECT_EQ(m->serial_write(kSquelchQuery), kDeviceIoError) << value;
    take_host_notes();
  }
}

TEST(NetworkLineKind, OnlyTheNetworkKindsAreDialledAgain) {
  struct Case {
    const char* value;
    bool network;
  };
  for (const Case& c :
       {Case{"/dev/ttyUSB0", false}, Case{"tcp:shack:3001", true}, Case{"rigctld:shack", true},
        Case{"gqrx:localhost:7356", true}, Case{"tcp:shack", false}, Case{"xyz:shack", false}}) {
    ScopedEnv com("KORVEL_COM1", c.value);
    EXPECT_EQ(network_line(1), c.network) << c.value;
  }
  take_host_notes();
}

}  // namespace
}  // namespace korvel
