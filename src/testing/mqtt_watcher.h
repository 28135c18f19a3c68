// A client of a test broker that keeps everything published under korvel/#, as
// "TOPIC PAYLOAD" ("TOPIC (retained) PAYLOAD" when asked to mark retained ones),
// and publishes as a page would.
//
//     MqttWatcher page(broker.port(), MqttWatcher::Retained::marked);
//     ASSERT_TRUE(page.wait_subscribed());
//     page.publish("korvel/night/command/page", "skip");
//     EXPECT_TRUE(page.wait_for("korvel/night/ack ..."));
#pragma once

#include <mosquitto.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel::testing {

class MqttWatcher {
 public:
  enum class Retained { unmarked, marked };

  explicit MqttWatcher(int port, Retained retained = Retained::unmarked) : retained_(retained) {
    static const int library = mosquitto_lib_init();  // once: the publisher's is not counted
    (void)library;
    mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* w = static_cast<MqttWatcher*>(self);
      const bool mark = w->retained_ == Retained::marked && m->retain;
      const std::lock_guard lock(w->mutex_);
      w->got_.push_back(std::string(m->topic) + (mark ? " (retained) " : " ") +
                        std::string(static_cast<const char*>(m->payload), m->payloadlen));
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
      static_cast<MqttWatcher*>(self)->subscribed_ = true;
    });
    mosquitto_connect_callback_set(
        mosq_, [](mosquitto* m, void*, int) { mosquitto_subscribe(m, nullptr, "korvel/#", 1); });
    mosquitto_connect(mosq_, "127.0.0.1", port, 60);
    mosquitto_loop_start(mosq_);
  }
  ~MqttWatcher() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }
  MqttWatcher(const MqttWatcher&) = delete;
  MqttWatcher& operator=(const MqttWatcher&) = delete;

  /// Waits up to five seconds for the broker to take the subscription.
  bool wait_subscribed() {
    for (int i = 0; i < 500 && !subscribed_; ++i) std::this_thread::sleep_for(kPoll);
    return subscribed_;
  }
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
      std::this_thread::sleep_for(kPoll);
    }
    return false;
  }

 private:
  static constexpr std::chrono::milliseconds kPoll{10};

  Retained retained_;
  mosquitto* mosq_ = nullptr;
  std::atomic<bool> subscribed_{false};
  std::mutex mutex_;
  std::vector<std::string> got_;
};

}  // namespace korvel::testing
