// The publisher with the control setting against a real mosquitto: it takes
// what comes on PREFIX/STATION/command/USER for the scan, with the user from
// the topic, refuses a retained one, and publishes the scan's answers on
// PREFIX/STATION/ack; without the setting it subscribes to nothing.
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outputs/mqtt_output.h"
#include "testing/mosquitto_broker.h"
#include "testing/mqtt_watcher.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using testing::MosquittoBroker;

/// A page on the broker, subscribed before the test goes on; retained messages marked.
struct Client : testing::MqttWatcher {
  explicit Client(int port) : MqttWatcher(port, Retained::marked) { wait_subscribed(); }
};

std::unique_ptr<RecordSink> publisher_to(int port, std::shared_ptr<CommandQueue> commands) {
  std::string problem;
  const auto url = parse_mqtt_url("mqtt://127.0.0.1:" + std::to_string(port), problem);
  EXPECT_TRUE(url.has_value()) << problem;
  std::string reason;
  auto sink =
      open_mqtt_publisher(*url, "night", false, reason, kMqttKeepAliveSeconds, std::move(commands));
  EXPECT_NE(sink, nullptr) << reason;
  return sink;
}

/// The next command the scan would take, waiting up to five seconds.
std::optional<RemoteCommand> next_command(CommandQueue& q) {
  for (int i = 0; i < 500; ++i) {
    if (auto c = q.take()) return c;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

TEST(MqttCommands, ACommandReachesTheScanAndItsAnswerTheBroker) {
  MosquittoBroker broker;
  ASSERT_TRUE(broker.listening());
  Client page(broker.port());
  // Left on the broker before korvel came: handed over retained, and refused.
  page.publish("korvel/night/command/page", R"({"id":"old","command":"pause"})", true);
  auto commands = std::make_shared<CommandQueue>();
  auto sink = publisher_to(broker.port(), commands);
  ASSERT_TRUE(page.wait_for("korvel/night/status online"));

  const std::optional<RemoteCommand> stale = next_command(*commands);
  ASSERT_TRUE(stale.has_value());
  EXPECT_EQ(stale->refused, "retained");
  EXPECT_EQ(stale->user, "page");

  page.publish("korvel/night/command/page", R"({"id":"a7","command":"hold","mhz":"145.0125"})");
  page.publish("korvel/other/command/page", R"({"id":"b","command":"pause"})");
  const std::optional<RemoteCommand> c = next_command(*commands);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->user, "page");
  EXPECT_EQ(c->id, "a7");
  EXPECT_EQ(c->command, "hold");
  EXPECT_EQ(c->ten_hz, 14501250);
  EXPECT_EQ(c->refused, "");
  commands->answer(*c, "");
  commands->answer(*stale, stale->refused);
  EXPECT_TRUE(page.wait_for(R"(korvel/night/ack {"id":"a7","command":"hold","result":"done"})"));
  EXPECT_TRUE(page.wait_for(
      R"(korvel/night/ack {"id":"old","command":"pause","result":"refused","reason":"retained"})"));
  // Another station's command is not this one's.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(commands->take().has_value());
}

TEST(MqttCommands, WithoutControlNothingIsTakenNorAnswered) {
  MosquittoBroker broker;
  ASSERT_TRUE(broker.listening());
  Client page(broker.port());
  auto sink = publisher_to(broker.port(), nullptr);
  ASSERT_TRUE(page.wait_for("korvel/night/status online"));
  page.publish("korvel/night/command/page", R"({"id":"a","command":"pause"})");
  EXPECT_TRUE(page.wait_for(R"(korvel/night/command/page {"id":"a","command":"pause"})"));
  std::this_thread::sleep_for(300ms);
  for (const std::string& m : page.got())
    EXPECT_EQ(m.find("korvel/night/ack"), std::string::npos) << m;
}

}  // namespace
}  // namespace korvel
