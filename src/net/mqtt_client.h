// One set-up of a libmosquitto client for korvel and korvel-report alike: the
// library started once, the login, TLS with the system's certificates
// (mqtts://), the last will and Nagle's algorithm off.
#pragma once

#include <string>

#include "base/mqtt_url.h"

struct mosquitto;

namespace korvel {

/// Seconds between the client's pings when nothing else is sent: as long as
/// this a quiet client's network thread sleeps.
inline constexpr int kMqttKeepAliveSeconds = 60;

/// A retained message the broker publishes when the client vanishes.
struct MqttWill {
  std::string topic;
  std::string payload;
};

/// A new client for `url` whose callbacks get `self`; `will` may be null.
/// nullptr with the reason when libmosquitto cannot (no memory, TLS not built in).
mosquitto* new_mqtt_client(const MqttUrl& url, const std::string& client_id, void* self,
                           const MqttWill* will, std::string& reason);

}  // namespace korvel
