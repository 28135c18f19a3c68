// Where korvel-report --serve takes the broker's login from.
#include "serve/serve_login.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(ServeLogin, ThePasswordComesFromTheSettingOfTheSameBroker) {
  const struct Case {
    const char* given;    ///< on the command line
    const char* setting;  ///< the mqtt setting's value
    const char* user;     ///< the login used
    const char* password;
  } cases[] = {
      {"mqtt://ham@broker/club", "mqtt://ham:secret@broker/korvel", "ham", "secret"},
      {"mqtt://broker/club", "mqtt://ham:secret@broker:1883", "ham", "secret"},
      {"mqtts://broker/club", "mqtts://ham:secret@broker", "ham", "secret"},
      // Another broker, port, scheme or user: the setting's password is not theirs.
      {"mqtt://ham@broker/club", "mqtt://ham:secret@other/club", "ham", ""},
      {"mqtt://ham@broker:1884/club", "mqtt://ham:secret@broker/club", "ham", ""},
      {"mqtt://ham@broker/club", "mqtts://ham:secret@broker:1883/club", "ham", ""},
      {"mqtt://eve@broker/club", "mqtt://ham:secret@broker/club", "eve", ""},
      {"mqtt://ham@broker/club", "", "ham", ""},
      {"mqtt://ham@broker/club", "not an address", "ham", ""},
  };
  for (const Case& c : cases) {
    std::string problem;
    MqttUrl url = parse_mqtt_url(c.given, problem).value();
    EXPECT_EQ(take_login(url, c.setting), "") << c.given << " with " << c.setting;
    EXPECT_EQ(url.user, c.user) << c.given << " with " << c.setting;
    EXPECT_EQ(url.password, c.password) << c.given << " with " << c.setting;
  }
}

TEST(ServeLogin, APasswordOnTheCommandLineIsRefused) {
  std::string problem;
  MqttUrl url = parse_mqtt_url("mqtt://ham:secret@broker/club", problem).value();
  const std::string error = take_login(url, "mqtt://ham:secret@broker/club");
  EXPECT_TRUE(error.starts_with("korvel-report: --serve: no password on the command line"))
      << error;
  EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

}  // namespace
}  // namespace korvel
