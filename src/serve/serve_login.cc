#include "serve/serve_login.h"

namespace korvel {

std::string take_login(MqttUrl& url, std::string_view setting) {
  if (!url.password.empty()) {
    // Refused, not warned of: by the time a warning is read, ps has shown it.
    return "korvel-report: --serve: no password on the command line, where every user can "
           "read it; --serve takes it from the mqtt setting (KORVEL_MQTT, or mqtt in "
           "korvel.conf) when that names the same broker\n";
  }
  std::string problem;
  const std::optional<MqttUrl> set = parse_mqtt_url(setting, problem);
  if (!set || set->tls != url.tls || set->host != url.host || set->port != url.port) return "";
  if (!url.user.empty() && url.user != set->user) return "";
  url.user = set->user;
  url.password = set->password;
  return "";
}

}  // namespace korvel
