// korvel-report --serve: one read-only web page that follows journals (or a
// broker) live. The page, its style and its script come from the binary;
// nothing is served from the file system. Only GET (and HEAD) are answered.
#pragma once

#include <cstdio>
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

/// korvel-report --serve ARGS...: serves until SIGINT or SIGTERM; 0, 1 when
/// the address cannot be listened on, 2 for a usage error.
int serve_command(const std::vector<std::string>& args, std::FILE* err);

}  // namespace korvel
