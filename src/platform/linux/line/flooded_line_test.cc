// COM1 over the network with a far end that floods it: whatever kind of line,
// the program's flush of the receive side ends, its waits sleep instead of
// spinning, and what it holds stays bounded.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "platform/linux/host/host_notes.h"
#include "platform/linux/line/byte_stream.h"
#include "platform/linux/real_machine.h"
#include "testing/loopback_server.h"
#include "testing/real_test_support.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;
using testing::LoopbackServer;
using testing::ScopedEnv;
using testing::seconds_now;

double thread_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Flood {
  const char* kind;
  std::string opening_answer;  // sent before the flood
  std::string chunk;           // sent again and again
};

void PrintTo(const Flood& f, std::ostream* os) {
  *os << f.kind;
}

class FloodedLine : public ::testing::TestWithParam<Flood> {
 protected:
  FloodedLine() { take_host_notes(); }
  ~FloodedLine() override { take_host_notes(); }
  ScopedEnv headless_{"KORVEL_HEADLESS", "1"};
  LoopbackServer server_;
};

TEST_P(FloodedLine, TheFlushEndsAndTheWaitSleeps) {
  const Flood& f = GetParam();
  ScopedEnv com("KORVEL_COM1", std::string(f.kind) + ":" + server_.address());
  auto m = make_real_machine();
  std::atomic<bool> stop{false};
  std::thread far_end([&] {
    if (!server_.accept_line()) return;
    if (!f.opening_answer.empty()) {
      server_.receive("\n");
      server_.send(f.opening_answer);
    }
    server_.flood(stop, f.chunk);
  });
  ASSERT_EQ(m->serial_open(1), 0) << take_host_notes().size();
  for (int step = 0; step < 3; ++step) {
    ASSERT_EQ(m->serial_write(kSquelchQuery), 0) << step;
    // The program's flush: a byte a turn while any waits.
    std::size_t taken = 0;
    const double give_up = seconds_now() + 5;
    bool ended = false;
    while (!(ended = m->serial_waiting() == 0) && seconds_now() < give_up) {
      taken += m->serial_take(1).size();
    }
    EXPECT_TRUE(ended) << f.kind << " step " << step << ": the flush never ends";
    EXPECT_LE(taken, kReadPerExchange) << f.kind;
    // The flood goes on, and the line is not polled until the next write: a wait sleeps.
    const double cpu = thread_cpu_seconds();
    m->wait(0.3);
    EXPECT_LT(thread_cpu_seconds() - cpu, 0.15) << f.kind << ": the wait spins";
  }
  stop = true;
  m.reset();  // the flooder's send fails once the line has closed
  far_end.join();
}

// A burst larger than one exchange reads, then silence: what the burst left
// unread is thrown away before the next command, so the reply after it is read
// at once instead of after steps of stale bytes.
TEST(FloodedLineBurst, WhatABurstLeftUnreadIsThrownAwayBeforeTheNextCommand) {
  take_host_notes();
  ScopedEnv headless("KORVEL_HEADLESS", "1");
  LoopbackServer server;
  ScopedEnv com("KORVEL_COM1", "tcp:" + server.address());
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  ASSERT_TRUE(server.accept_line());
  std::atomic<bool> burst_sent{false};
  std::thread far_end([&] {
    server.receive(kSquelchQuery);
    EXPECT_TRUE(server.send(std::string(3 * kReadPerExchange, '\0')));
    burst_sent = true;
    server.receive(kSquelchQuery);
    EXPECT_TRUE(server.send(std::string(5, '\x80')));
  });
  ASSERT_EQ(m->serial_write(kSquelchQuery), 0);
  for (int i = 0; i < 100 && !burst_sent; ++i) m->wait(0.02);
  while (m->serial_waiting() != 0) m->serial_take(1);  // the flush: one exchange's worth
  ASSERT_EQ(m->serial_write(kSquelchQuery), 0);
  std::string reply;
  const double end = seconds_now() + 2;
  while (reply.size() < 5 && seconds_now() < end) {
    m->wait(0.05);
    reply += m->serial_take(5 - reply.size());
  }
  EXPECT_EQ(reply, std::string(5, '\x80'));
  far_end.join();
  m.reset();
  take_host_notes();
}

std::string many(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FloodedLine,
                         ::testing::Values(Flood{"tcp", "", std::string(65536, '\x80')},
                                           Flood{"rigctld", "dump_state:\n1\n1010\n0\nRPRT 0\n",
                                                 many("unsolicited: 1\n", 4096)},
                                           Flood{"gqrx", "", many("-20.0\n", 8192)}),
                         [](const ::testing::TestParamInfo<Flood>& p) {
                           return std::string(p.param.kind);
                         });

}  // namespace
}  // namespace korvel
