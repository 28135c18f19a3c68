// The publisher's network thread against a real mosquitto on loopback: it
// sleeps while nothing is queued (a few wake-ups in seconds, where a thread
// on a 50 ms timer makes dozens), still pings often enough for the broker to
// keep it, and a record wakes it at once. tests/e2e/tmux_mqtt.sh runs the
// whole program against a broker that goes away.
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outputs/mqtt_output.h"
#include "testing/mosquitto_broker.h"
#include "testing/mqtt_watcher.h"
#include "testing/thread_wakeups.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using testing::MosquittoBroker;
using testing::NewThreadWakeups;

using Subscriber = testing::MqttWatcher;

std::unique_ptr<RecordSink> publisher_to(int port, int keepalive_seconds) {
  std::string problem;
  const auto url = parse_mqtt_url("mqtt://127.0.0.1:" + std::to_string(port), problem);
  EXPECT_TRUE(url.has_value()) << problem;
  std::string reason;
  auto sink = open_mqtt_publisher(*url, "night", false, reason, keepalive_seconds);
  EXPECT_NE(sink, nullptr) << reason;
  return sink;
}

TEST(MqttPublisher, AQuietThreadSleepsAndARecordWakesIt) {
  struct Case {
    const char* name;
    bool broker_up;
    int keepalive_seconds;
    std::chrono::milliseconds quiet;
    long least_wakeups;
    long most_wakeups;  ///< a 50 ms timer makes 20 a second
  };
  const std::vector<Case> cases = {
      // Nothing to send: no wake-up at all until the next ping is due.
      {"connected", true, 60, 3000ms, 0, 3},
      // The shortest keep-alive libmosquitto takes (5 s): a ping and its
      // answer every 6 s, and the broker, which gives up on a client silent
      // for 1.5 keep-alives (here it took 10-12 s), keeps it.
      {"pings", true, 5, 12500ms, 2, 8},
      // Dialled again after 0.5, 1, 2, 4 s: a handful in all.
      {"no broker", false, 60, 3000ms, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MosquittoBroker broker;
    ASSERT_TRUE(broker.listening());
    Subscriber sub(broker.port());
    const int port = c.broker_up ? broker.port() : testing::free_loopback_port();
    const NewThreadWakeups wakeups;
    auto sink = publisher_to(port, c.keepalive_seconds);
    if (c.broker_up) {
      ASSERT_TRUE(sub.wait_for("korvel/night/status online"));
    }
    std::this_thread::sleep_for(200ms);  // the connection's first exchanges are over
    const long before = wakeups.count();
    ASSERT_GE(before, 0) << "the network thread is not there";
    std::this_thread::sleep_for(c.quiet);
    const long woke = wakeups.count() - before;
    EXPECT_GE(woke, c.least_wakeups) << "no ping";
    EXPECT_LE(woke, c.most_wakeups);
    if (!c.broker_up) continue;
    EXPECT_EQ(sub.got(), std::vector<std::string>{"korvel/night/status online"})
        << "the broker dropped the client (its last will) and it came back";
    EXPECT_EQ(sink->append(R"({"record":"hit","station":"night"})"
                           "\n"),
              0);
    EXPECT_TRUE(sub.wait_for(R"(korvel/night/hit {"record":"hit","station":"night"})"));
  }
}

}  // namespace
}  // namespace korvel
