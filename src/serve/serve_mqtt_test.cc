// What a message on the broker's prefix does to the page: a station's status.
#include "serve/serve_mqtt.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvel {
namespace {

TEST(ServeMqtt, AStationsStatusSaysWhetherItsScanRuns) {
  const struct Case {
    std::vector<const char*> statuses;  ///< in order, on club/shack/status
    const char* scan;                   ///< the page's, "" for no station
    int ignored;
  } cases[] = {
      {{"online"}, "running", 0},
      {{"online", "offline"}, "offline", 0},
      {{"offline", "online"}, "running", 0},  // its korvel came back
      {{"ONLINE"}, "", 1},
      {{""}, "", 1},  // a retained status cleared
  };
  for (const Case& c : cases) {
    LiveModel model;
    for (const char* status : c.statuses) take_message("club", "club/shack/status", status, model);
    const auto s = nlohmann::json::parse(model.state_json("shack"));
    if (*c.scan == '\0') {
      EXPECT_TRUE(s["station"].is_null()) << c.statuses.back();
    } else {
      EXPECT_EQ(s["scan"], c.scan) << c.statuses.back();
    }
    EXPECT_EQ(s["ignored"], c.ignored) << c.statuses.back();
  }
}

// With --control korvel's acks are answers for the page's commands, not
// records: handed on with their station, never counted as ignored.
TEST(ServeMqtt, AnAckGoesToTheControlWhenThereIsOne) {
  const std::string ack = R"({"id":"7f","command":"skip","result":"done"})";
  std::vector<std::string> told;
  const AckHook hook = [&](const std::string& station, std::string_view payload) {
    told.push_back(station + " " + std::string(payload));
  };
  LiveModel with;
  EXPECT_EQ(take_message("club", "club/shack/ack", ack, with, hook), "");
  EXPECT_EQ(take_message("club", "club/shack/command/page", ack, with, hook),
            "no PREFIX/STATION/KIND");
  EXPECT_EQ(told, std::vector<std::string>{"shack " + ack});
  EXPECT_EQ(nlohmann::json::parse(with.state_json(""))["ignored"], 1);
  LiveModel without;
  EXPECT_NE(take_message("club", "club/shack/ack", ack, without), "");
  EXPECT_EQ(nlohmann::json::parse(without.state_json(""))["ignored"], 1);
  EXPECT_FALSE(nlohmann::json::parse(without.state_json("")).contains("control"));
}

}  // namespace
}  // namespace korvel
