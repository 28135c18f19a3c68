/*
 * Checks parse_mqtt_url, shown() and mqtt_topic_level with tables of texts. Accepted addresses are
 * compared field by field and in their shown form; refused ones are listed with a piece of the
 * expected reason. The last test takes the topic level rule alone, which the parser applies to
 * each level of a prefix.
 */
#include "base/mqtt_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/refused_texts.h"

namespace korvel {
namespace {

// One accepted address and the fields expected from it. Parts missing from the text carry their
// defaults: port 1883, or 8883 with TLS, and prefix "korvel".
struct UrlCase {
  const char* text;
  bool tls;
  const char* user;
  const char* password;
  const char* host;
  int port;
  const char* prefix;
  const char* shown;
};

TEST(MqttUrl, TheFormsOfTheSetting) {
  const std::vector<UrlCase> cases = {
      {"mqtt://broker", false, "", "", "broker", 1883, "korvel", "mqtt://broker:1883/korvel"},
      {"mqtt://broker/", false, "", "", "broker", 1883, "korvel", "mqtt://broker:1883/korvel"},
      {"mqtt://ham:pw@10.0.0.2:1884/club/vhf", false, "ham", "pw", "10.0.0.2", 1884, "club/vhf",
       "mqtt://ham@10.0.0.2:1884/club/vhf"},
      {"mqtt://ham@broker", false, "ham", "", "broker", 1883, "korvel",
       "mqtt://ham@broker:1883/korvel"},
      {"mqtt://ham:p@ss:w@broker", false, "ham", "p@ss:w", "broker", 1883, "korvel",
       "mqtt://ham@broker:1883/korvel"},
      {"mqtts://broker.example.org/k", true, "", "", "broker.example.org", 8883, "k",
       "mqtts://broker.example.org:8883/k"},
      {"mqtt://[::1]:1900", false, "", "", "::1", 1900, "korvel", "mqtt://[::1]:1900/korvel"},
  };
  for (const UrlCase& c : cases) {
    // Names the address in a failure message, as all rows share the expectations below.
    SCOPED_TRACE(c.text);
    std::string problem;
    const auto url = parse_mqtt_url(c.text, problem);
    // Stops the test on a refusal, since the lines below read through url.
    ASSERT_TRUE(url.has_value()) << problem;
    EXPECT_EQ(url->tls, c.tls);
    EXPECT_EQ(url->user, c.user);
    EXPECT_EQ(url->password, c.password);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->prefix, c.prefix);
    EXPECT_EQ(url->shown(), c.shown);
  }
}

TEST(MqttUrl, WhatIsWrongIsSaidWithoutThePassword) {
  const std::vector<testing::RefusedText> cases = {
      {"broker:1883", "not mqtt://"},
      {"http://broker", "not mqtt://"},
      {"mqtt://", "no host"},
      {"mqtt://ham:secret@", "no host"},
      {"mqtt://:secret@broker", "a password without a user name"},
      {"mqtt://broker:0", "is not 1..65535"},
      {"mqtt://broker:99999", "is not 1..65535"},
      {"mqtt://broker:", "is not 1..65535"},
      // A login without its "@": the password would stand where the port does.
      {"mqtt://ham:secret", "is not 1..65535"},
      {"mqtt://ham:secret/k", "is not 1..65535"},
      {"mqtt://broker/a/#", "is not a topic"},
      {"mqtt://broker/a//b", "is not a topic"},
      {"mqtt://[::1", "closing ]"},
  };
  testing::expect_refused_without_secret(parse_mqtt_url, cases);
}

TEST(MqttUrl, ATopicLevelHasNoSeparatorOrWildcard) {
  EXPECT_TRUE(mqtt_topic_level("shack"));
  EXPECT_TRUE(mqtt_topic_level("g4abc-2"));
  // Covers the empty name, the separator, both wildcards and a control character, here a tab.
  for (const char* bad : {"", "a/b", "a+", "#", "tab\there"})
    EXPECT_FALSE(mqtt_topic_level(bad)) << bad;
}

}  // namespace
}  // namespace korvel
