// A broker's address as the mqtt setting and korvel-report --serve name it:
// mqtt://[USER[:PASSWORD]@]HOST[:PORT][/PREFIX], or mqtts:// for TLS.
//
// The password is kept for the login only: shown() leaves it out, so that no
// message, screen or record can carry it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct MqttUrl {
  bool tls = false;  ///< mqtts://: TLS with the system's CA store
  std::string user;  ///< "" for none
  std::string password;
  std::string host;  ///< a name, an IPv4 address or an IPv6 address without its brackets
  int port = 1883;   ///< 1883, or 8883 with TLS, unless given
  std::string prefix = "korvel";  ///< the first level of every topic

  /// "mqtt://ham@broker:1883/korvel": the address without the password.
  std::string shown() const;
};

/// The address in `text`, or nothing with what is wrong in `problem`.
std::optional<MqttUrl> parse_mqtt_url(std::string_view text, std::string& problem);

/// True when `name` can stand as one level of a topic: not empty, no "/", "+", "#".
bool mqtt_topic_level(std::string_view name);

}  // namespace korvel
