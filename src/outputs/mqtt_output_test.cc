// The broker output against a broker that takes the client and drops it at
// once (a flapping broker): what standard error says was not published.
#include "outputs/mqtt_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "testing/loopback_server.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::LoopbackServer;
using testing::seconds_now;

TEST(MqttOutput, AFlappingBrokerLeavesOnlyTheRecordsUnpublishedCounted) {
  LoopbackServer broker;
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  // Each call: the client's CONNECT, a CONNACK that accepts it, what it sends, then gone.
  std::thread flapping([&] {
    while (!stop) {
      if (!broker.accept_line()) continue;
      ++calls;
      broker.receive("", 0.05);
      broker.send(std::string("\x20\x02\x00\x00", 4));
      broker.receive("", 0.1);
      broker.hang_up();
    }
  });
  std::string problem;
  const auto url = parse_mqtt_url("mqtt://" + broker.address(), problem);
  ASSERT_TRUE(url.has_value()) << problem;
  std::string reason;
  std::unique_ptr<RecordSink> sink = open_mqtt_publisher(*url, "shack", false, reason);
  ASSERT_NE(sink, nullptr) << reason;
  for (const char* kind : {"run", "hit", "hit"}) {
    EXPECT_EQ(sink->append("{\"record\":\"" + std::string(kind) + "\"}\n"), 0);
  }
  const double end = seconds_now() + 10;
  while (calls < 3 && seconds_now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(calls, 3);
  ::testing::internal::CaptureStderr();
  sink.reset();  // drains for up to 5 s against the same broker
  const std::string said = ::testing::internal::GetCapturedStderr();
  stop = true;
  flapping.join();
  // Three records; each call's retained "online" is no record of the run.
  EXPECT_NE(said.find(": 3 records not published"), std::string::npos) << said;
}

}  // namespace
}  // namespace korvel
