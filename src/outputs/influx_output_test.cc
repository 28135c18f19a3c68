// The writer's answers to what a server says, against a loopback HTTP server
// in the test that answers as scripted: a server that fails keeps the batch,
// one that refuses it has it counted as not written, with its reason. The real
// InfluxDB is in tests/e2e/influx.sh.
#include "outputs/influx_output.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/thread_wakeups.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

/// A loopback server on a free port that answers each /write with the next
/// scripted status and body (204 when the script is done) and keeps what came.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::deque<std::pair<int, std::string>> script)
      : script_(std::move(script)) {
    server_.Post("/write", [this](const httplib::Request& req, httplib::Response& res) {
      const std::lock_guard lock(mutex_);
      bodies_.push_back(req.body);
      queries_.push_back(req.get_param_value("db") + " " + req.get_param_value("precision"));
      logins_.push_back(req.get_header_value("Authorization"));
      if (script_.empty()) {
        res.status = 204;
        return;
      }
      res.status = script_.front().first;
      res.set_content(script_.front().second, "application/json");
      script_.pop_front();
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ScriptedServer() {
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string url(const std::string& login = "") const {
    return "http://" + login + "127.0.0.1:" + std::to_string(port_) + "/night";
  }
  /// Waits up to 10 s for `n` writes; what came by then.
  std::vector<std::string> bodies(std::size_t n) {
    for (int i = 0; i < 1000; ++i) {
      {
        const std::lock_guard lock(mutex_);
        if (bodies_.size() >= n) return bodies_;
      }
      std::this_thread::sleep_for(10ms);
    }
    const std::lock_guard lock(mutex_);
    return bodies_;
  }
  std::vector<std::string> queries() {
    const std::lock_guard lock(mutex_);
    return queries_;
  }
  std::vector<std::string> logins() {
    const std::lock_guard lock(mutex_);
    return logins_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<std::pair<int, std::string>> script_;
  std::vector<std::string> bodies_;
  std::vector<std::string> queries_;
  std::vector<std::string> logins_;
};

std::unique_ptr<RecordSink> writer_to(const std::string& url_text) {
  std::string problem;
  const auto url = parse_influx_url(url_text, problem);
  EXPECT_TRUE(url.has_value()) << problem;
  std::string reason;
  auto sink = open_influx_writer(*url, reason);
  EXPECT_NE(sink, nullptr) << reason;
  return sink;
}

std::string point(int i) {
  return "korvel,station=s,kind=hit hits=1i " + std::to_string(i);
}

/// The sink's end: what it says on standard error.
std::string end_of(std::unique_ptr<RecordSink>& sink) {
  ::testing::internal::CaptureStderr();
  sink.reset();
  return ::testing::internal::GetCapturedStderr();
}

TEST(InfluxWriter, PointsGoInBatchesInOrderWithTheLogin) {
  ScriptedServer server({});
  auto sink = writer_to(server.url("ham:pw@"));
  std::string all;
  // More than a batch at once: the first write is a full one, the rest follows.
  for (int i = 0; i < 1200; ++i) {
    EXPECT_EQ(sink->append(point(i) + "\n"), 0);
    all += point(i) + "\n";
  }
  const std::vector<std::string> bodies = server.bodies(3);
  ASSERT_EQ(bodies.size(), 3u);
  std::string joined;
  for (const std::string& b : bodies) {
    EXPECT_LE(std::count(b.begin(), b.end(), '\n'), static_cast<long>(kInfluxBatchPoints));
    joined += b;
  }
  EXPECT_EQ(joined, all);
  EXPECT_EQ(server.queries().front(), "night ns");
  EXPECT_EQ(server.logins().front(), "Basic aGFtOnB3");  // ham:pw
  EXPECT_EQ(sink->take_notice(), "");
  EXPECT_EQ(end_of(sink), "");
}

TEST(InfluxWriter, AServerThatFailsKeepsTheBatchUntilItWrites) {
  // A busy or failing server: the same points again, the notice once, nothing lost.
  ScriptedServer server({{503, R"({"error":"engine closed"})"}, {429, "{}"}});
  auto sink = writer_to(server.url());
  for (int i = 0; i < 3; ++i) sink->append(point(i) + "\n");
  const std::vector<std::string> bodies = server.bodies(3);
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], point(0) + "\n" + point(1) + "\n" + point(2) + "\n");
  EXPECT_EQ(bodies[1], bodies[0]);
  EXPECT_EQ(bodies[2], bodies[0]);
  EXPECT_EQ(sink->take_notice(), "- InfluxDB write failed");
  EXPECT_EQ(sink->take_notice(), "") << "shown once";
  EXPECT_EQ(sink->dropped(), 0);
  EXPECT_EQ(end_of(sink), "");
}

TEST(InfluxWriter, ARefusedBatchIsCountedWithTheServersReason) {
  struct Case {
    int status;
    const char* answer;
    const char* notice;
    long lost;
    const char* says;
  };
  const std::vector<Case> cases = {
      // A partial write: the server wrote the others.
      {400,
       R"({"error":"partial write: field type conflict: input field \"s_meter\" on measurement \"korvel\" is type integer, already exists as type float dropped=2"})",
       "- InfluxDB write refused", 2, "HTTP 400: partial write: field type conflict"},
      {404, R"({"error":"database not found: \"night\""})", "- InfluxDB write refused", 3,
       "HTTP 404: database not found: \"night\""},
      {401, R"({"error":"authorization failed"})", "- InfluxDB login refused", 3,
       "HTTP 401: authorization failed"},
      {413, "not json", "- InfluxDB write refused", 3, "HTTP 413"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedServer server({{c.status, c.answer}});
    auto sink = writer_to(server.url());
    for (int i = 0; i < 3; ++i) sink->append(point(i) + "\n");
    for (int i = 0; i < 200 && sink->dropped() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sink->dropped(), c.lost) << "counted for the end record's lost";
    EXPECT_EQ(sink->take_notice(), c.notice);
    // Refused data is not sent again; the next points are.
    sink->append(point(3) + "\n");
    const std::vector<std::string> bodies = server.bodies(2);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], point(3) + "\n");
    const std::string said = end_of(sink);
    EXPECT_NE(said.find(std::to_string(c.lost) + " records not written: " + c.says),
              std::string::npos)
        << said;
  }
}

TEST(InfluxWriter, AnIdleWriterSleeps) {
  ScriptedServer server({});
  // The server's own threads are there once it has answered.
  httplib::Client("127.0.0.1", server.port()).Get("/ping");
  const testing::NewThreadWakeups wakeups;
  auto sink = writer_to(server.url());
  sink->append(point(0) + "\n");
  ASSERT_EQ(server.bodies(1).size(), 1u);
  std::this_thread::sleep_for(200ms);
  const long before = wakeups.count();
  ASSERT_GE(before, 0) << "the writer's thread is not there";
  std::this_thread::sleep_for(3s);
  EXPECT_LE(wakeups.count() - before, 1) << "a thread on a timer wakes many times";
  EXPECT_EQ(end_of(sink), "");
}

}  // namespace
}  // namespace korvel
