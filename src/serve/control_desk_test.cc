// POST /control on a real server (libmicrohttpd on loopback), the broker
// stood in for by the publisher it is handed: what is published, what the
// page is answered, and that the waits hold up no other client.
#include "serve/control_desk.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "serve/http_server.h"
#include "serve/listen_address.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

constexpr const char* kToken = "Zq3-xv_9.Lm~Pt+r/W2=";
constexpr auto kWrongToken = std::chrono::milliseconds(400);
constexpr auto kAckWait = std::chrono::milliseconds(600);

class ControlDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desk_.set_publisher([this](const std::string& topic, const std::string& payload) {
      std::lock_guard lock(mutex_);
      published_.push_back(topic + " " + payload);
      if (ack_) {
        // korvel's answer, from the broker's thread a moment later.
        const auto id = nlohmann::json::parse(payload)["id"].get<std::string>();
        acks_.emplace_back([this, id, topic] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          const std::string station = topic.substr(5, topic.find('/', 5) - 5);
          desk_.ack(station, R"({"id":")" + id + R"(","command":"skip","result":"done"})");
        });
      }
      return true;
    });
    std::string reason;
    const auto a = resolve_listen("127.0.0.1", 0, reason);
    ASSERT_TRUE(a) << reason;
    const int fd = listen_socket(*a);
    ASSERT_GE(fd, 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    port_ = ntohs(bound.sin_port);
    ASSERT_TRUE(server_.start(fd));
  }
  void TearDown() override {
    server_.stop();
    for (std::thread& t : acks_) t.join();
  }

  httplib::Result post(const std::string& body, const httplib::Headers& headers,
                       const char* type = "application/json") {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(5);
    return client.Post("/control", headers, body, type);
  }
  std::vector<std::string> published() {
    std::lock_guard lock(mutex_);
    return published_;
  }

  LiveModel model_;
  ControlDesk desk_{kToken, "club", "page", model_, {kWrongToken, kAckWait}};
  HttpServer server_{model_, HostCheck("127.0.0.1", {}), HttpLimits{}, &desk_};
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> published_;
  bool ack_ = true;
  std::vector<std::thread> acks_;
};

const httplib::Headers kAuthorized = {{"Authorization", std::string("Bearer ") + kToken}};

TEST_F(ControlDeskTest, ACommandWithTheTokenIsPublishedAsThePagesUserAndAnsweredWithItsAck) {
  const auto r = post(R"({"station":"shack","command":"skip"})", kAuthorized);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  const auto ack = nlohmann::json::parse(r->body);
  EXPECT_EQ(ack["result"], "done");
  const std::vector<std::string> sent = published();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "club/shack/command/page {\"command\":\"skip\",\"id\":\"" +
                         ack["id"].get<std::string>() + "\"}");
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
}

TEST_F(ControlDeskTest, AnAckOfAnotherStationOrIdDoesNotAnswerACommand) {
  ack_ = false;
  std::thread stray([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string id = nlohmann::json::parse(published().at(0).substr(24))["id"];
    desk_.ack("attic", R"({"id":")" + id + R"(","command":"skip","result":"done"})");
    desk_.ack("shack", R"({"id":"0000000000000000","command":"skip","result":"done"})");
  });
  const double start = testing::seconds_now();
  const auto r = post(R"({"station":"shack","command":"skip"})", kAuthorized);
  const double took = testing::seconds_now() - start;
  stray.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 504) << r->body;
  EXPECT_EQ(nlohmann::json::parse(r->body)["reason"], "no answer from korvel");
  EXPECT_GE(took, 0.55) << "answered before the ack's time was up";
}

TEST_F(ControlDeskTest, EveryRefusedRequestPublishesNothing) {
  const std::string skip = R"({"station":"shack","command":"skip"})";
  const struct Case {
    const char* what;
    std::string body;
    httplib::Headers headers;
    const char* type;
    int status;
  } cases[] = {
      {"no token", skip, {}, "application/json", 401},
      {"a wrong token",
       skip,
       {{"Authorization", "Bearer Zq3-xv_9.Lm~Pt+r/W2X"}},
       "application/json",
       401},
      {"the token as Basic",
       skip,
       {{"Authorization", std::string("Basic ") + kToken}},
       "application/json",
       401},
      {"a form's type", skip, kAuthorized, "application/x-www-form-urlencoded", 415},
      {"text", skip, kAuthorized, "text/plain", 415},
      {"a bad body", R"({"station":"shack","command":"reboot"})", kAuthorized, "application/json",
       400},
      {"no JSON", "skip", kAuthorized, "application/json", 400},
      {"a body too long", std::string(2000, ' ') + skip, kAuthorized, "application/json", 413},
  };
  for (const Case& c : cases) {
    const auto r = post(c.body, c.headers, c.type);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    EXPECT_EQ(r->body.find(kToken), std::string::npos) << c.what;
  }
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(nlohmann::json::parse(model_.state_json(""))["control"]["wrong_tokens"], 3);
}

TEST_F(ControlDeskTest, OnlyAPostOfThisServersHostIsTaken) {
  httplib::Client client("127.0.0.1", port_);
  const auto get = client.Get("/control");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(get->get_header_value("Allow"), "POST");
  EXPECT_EQ(get->body, "POST /control\n");
  httplib::Headers foreign = kAuthorized;
  foreign.emplace("Host", "evil.example");
  const auto r = post(R"({"station":"shack","command":"skip"})", foreign);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 421);
  EXPECT_TRUE(published().empty());
}

// A wrong token waits its time suspended: other clients, and other wrong
// tokens, are answered meanwhile, not one after the other.
TEST_F(ControlDeskTest, AWrongTokensAnswerIsSlowedWithoutHoldingUpOtherClients) {
  constexpr int kGuesses = 6;
  std::vector<std::thread> guesses;
  guesses.reserve(kGuesses);
  std::vector<double> took(kGuesses);
  std::vector<int> status(kGuesses);
  const double start = testing::seconds_now();
  for (int i = 0; i < kGuesses; ++i) {
    guesses.emplace_back([&, i] {
      const auto r = post(R"({"station":"shack","command":"skip"})",
                          {{"Authorization", "Bearer guess-number-" + std::to_string(i)}});
      status[i] = r ? r->status : 0;
      took[i] = testing::seconds_now() - start;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  httplib::Client client("127.0.0.1", port_);
  const auto page = client.Get("/state.json");
  const double page_took = testing::seconds_now() - start;
  for (std::thread& t : guesses) t.join();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_LT(page_took, *std::min_element(took.begin(), took.end()))
      << "the page waited for the wrong tokens";
  for (int i = 0; i < kGuesses; ++i) {
    EXPECT_EQ(status[i], 401) << i;
    EXPECT_GE(took[i], 0.39) << i;
    EXPECT_LT(took[i], 0.39 * 3) << i << ": the guesses were answered one after another";
  }
  EXPECT_TRUE(published().empty());
}

// Stopping with replies held answers them at once rather than leaving them to the library.
TEST_F(ControlDeskTest, StoppingAnswersTheHeldReplies) {
  ack_ = false;
  std::thread stop([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server_.stop();
  });
  const double start = testing::seconds_now();
  const auto r = post(R"({"station":"shack","command":"pause"})", kAuthorized);
  stop.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 504);
  EXPECT_LT(testing::seconds_now() - start, 0.5);
}

}  // namespace
}  // namespace korvel
