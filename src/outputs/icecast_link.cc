#include "outputs/icecast_link.h"

#include <shout/shout.h>

#include <mutex>

namespace korvel {

IcecastLink::IcecastLink(const IcecastUrl& url) {
  static std::once_flag once;
  std::call_once(once, [] { shout_init(); });
  shout_ = shout_new();
  (void)shout_set_host(shout_, url.host.c_str());
  (void)shout_set_port(shout_, static_cast<unsigned short>(url.port));
  (void)shout_set_user(shout_, url.user.c_str());
  (void)shout_set_password(shout_, url.password.c_str());
  (void)shout_set_mount(shout_, url.mount.c_str());
  (void)shout_set_protocol(shout_, SHOUT_PROTOCOL_HTTP);
  // icecast:// is plain HTTP: no TLS upgrade is tried against a server that has none.
  (void)shout_set_tls(shout_, SHOUT_TLS_DISABLED);
  (void)shout_set_content_format(shout_, SHOUT_FORMAT_OGG, SHOUT_USAGE_AUDIO, nullptr);
  (void)shout_set_agent(shout_, "korvel");
  (void)shout_set_meta(shout_, SHOUT_META_NAME, "korvel");
  (void)shout_set_meta(shout_, SHOUT_META_DESCRIPTION, "FT-736R scanner: each transmission");
}

IcecastLink::~IcecastLink() {
  close();
  shout_free(shout_);
}

bool IcecastLink::open(std::string& notice, std::string& why) {
  if (connected_) return true;
  const int r = shout_open(shout_);
  if (r == SHOUTERR_SUCCESS || r == SHOUTERR_CONNECTED) {
    connected_ = true;
    return true;
  }
  why = shout_get_error(shout_);
  notice = r == SHOUTERR_NOLOGIN ? "- stream login refused" : "- stream server unreachable";
  (void)shout_close(shout_);
  return false;
}

bool IcecastLink::send(std::string_view pages, std::string& why) {
  if (!connected_) {
    why = "not connected";
    return false;
  }
  if (pages.empty()) return true;
  const int r =
      shout_send(shout_, reinterpret_cast<const unsigned char*>(pages.data()), pages.size());
  if (r == SHOUTERR_SUCCESS) return true;
  why = shout_get_error(shout_);
  close();
  return false;
}

void IcecastLink::close() {
  if (!connected_) return;
  (void)shout_close(shout_);
  connected_ = false;
}

}  // namespace korvel
