/*
 * Builds one libmosquitto client and sets its options, without connecting it. The will, login and
 * TLS are each applied only when asked for, and the caller owns the handle it gets back.
 */
#include "net/mqtt_client.h"

#include <mosquitto.h>

namespace korvel {
namespace {

struct Library {
  Library() { mosquitto_lib_init(); }
  ~Library() { mosquitto_lib_cleanup(); }
};

}  // namespace

mosquitto* new_mqtt_client(const MqttUrl& url, const std::string& client_id, void* self,
                           const MqttWill* will, std::string& reason) {
  // Constructed on the first call, so the library is initialised before any client is made, and
  // once even when threads race here.
  static Library library;
  mosquitto* mosq = mosquitto_new(client_id.c_str(), true, self);
  if (mosq == nullptr) {
    reason = "libmosquitto could not start a client";
    return nullptr;
  }
  if (will != nullptr) {
    mosquitto_will_set(mosq, will->topic.c_str(), static_cast<int>(will->payload.size()),
                       will->payload.data(), 1, true);
  }
  if (!url.user.empty()) {
    mosquitto_username_pw_set(mosq, url.user.c_str(),
                              url.password.empty() ? nullptr : url.password.c_str());
  }
  if (url.tls) {
    mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    if (mosquitto_tls_set(mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr) !=
        MOSQ_ERR_SUCCESS) {
      reason = "libmosquitto cannot do TLS";
      // The caller gets only null, so the client is freed here.
      mosquitto_destroy(mosq);
      return nullptr;
    }
  }
  mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
  return mosq;
}

}  // namespace korvel
