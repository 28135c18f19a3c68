// korvel-report --serve's command line: where to listen, and the journals or
// the broker to follow. Nothing is opened here; serve_http.cc does that.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mqtt_url.h"

namespace korvel {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  std::vector<std::string> journals;
  std::optional<MqttUrl> broker;  ///< in place of journals
};

/// "[HOST:]PORT" ("8080", "0.0.0.0:8080", "[::1]:8080"); nothing when it is not that.
std::optional<ServeOptions> parse_listen(std::string_view text);

/// True when `host` is this machine only (127.0.0.0/8, ::1, localhost).
bool loopback_host(const std::string& host);

/// What --serve ARGS... asks for, or the usage error to print (whole lines).
struct ServeArgs {
  std::optional<ServeOptions> options;
  std::string usage_error;
};

/// ARGS: [HOST:]PORT, then JOURNAL... or one mqtt:// (or mqtts://) address
/// without a password; `mqtt_setting` is the mqtt setting's value, its login
/// taken for the same broker (serve_login.h).
ServeArgs parse_serve_args(const std::vector<std::string>& args,
                           std::string_view mqtt_setting = "");

}  // namespace korvel
