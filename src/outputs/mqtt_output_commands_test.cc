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

namespace korvel {
namespace {

using namespace std::chrono_literals;
using testing::MosquittoBroker;

/// A client of the broker that publishes and keeps what comes on korvel/#.
class Client {
 public:
  explicit Client(int port) {
    static const int library = mosquitto_lib_init();
    (void)library;
    mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* c = static_cast<Client*>(self);
      const std::lock_guard lock(c->mutex_);
      c->got_.push_back(std::string(m->topic) + (m->retain ? " (retained) " : " ") +
                        std::string(static_cast<const char*>(m->payload), m->payloadlen));
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
      static_cast<Client*>(self)->subscribed_ = true;
    });
    mosquitto_connect_callback_set(
        mosq_, [](mosquitto* m, void*, int) { mosquitto_subscribe(m, nullptr, "korvel/#", 1); });
    mosquitto_connect(mosq_, "127.0.0.1", port, 60);
    mosquitto_loop_start(mosq_);
    for (int i = 0; i < 500 && !subscribed_; ++i) std::this_thread::sleep_for(10ms);
  }
  ~Client() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void publish(const std::string& topic, const std::string& payload, bool retain = false) {
    mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 1, retain);
  }
  std::vector<std::string> got() {
    const std::lock_guard lock(mutex_);
    return got_;
  }
  /// Waits up to five seconds for `message`.
  bool wait_for(const std::string& message) {
    for (int i = 0; i < 500; ++i) {
      for (const std::string& m : got()) {
        if (m == message) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  mosquitto* mosq_ = nullptr;
  std::atomic<bool> subscribed_{false};
  std::mutex mutex_;
  std::vector<std::string> got_;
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
