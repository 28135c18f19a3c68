/*
 * Wraps one libshout handle as a non-blocking source connection. The constructor only configures
 * the handle; open connects it, then send and flush move data while queued shows the backlog. A
 * failed send or flush closes the connection but keeps the handle, so the caller can open again.
 */
#include "outputs/icecast_link.h"

#include <shout/shout.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace korvel {
namespace {

constexpr auto kAnswerWithin = std::chrono::seconds(5);  ///< for the connection and the login
constexpr auto kAnswerPoll = std::chrono::milliseconds(10);

// In non-blocking mode BUSY means libshout kept the data in its own queue, so it must not be sent
// again.
bool sent_or_queued(int r) {
  return r == SHOUTERR_SUCCESS || r == SHOUTERR_BUSY;
}

}  // namespace

IcecastLink::IcecastLink(const IcecastUrl& url) {
  // shout_init sets up the whole library, so it runs once however many links are made.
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
  (void)shout_set_nonblocking(shout_, 1);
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
  int r = shout_open(shout_);
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
  // BUSY means the connection or login is still under way; with 10 ms sleeps, 5 s allows at most
  // about 500 polls.
  while (r == SHOUTERR_BUSY && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kAnswerPoll);
    r = shout_get_connected(shout_);
  }
  // shout_open reports success, while the polled shout_get_connected reports CONNECTED; either one
  // ends the wait well.
  if (r == SHOUTERR_SUCCESS || r == SHOUTERR_CONNECTED) {
    connected_ = true;
    return true;
  }
  // Still BUSY here means the deadline passed, which is no libshout error, so the reason is worded
  // by hand.
  why = r == SHOUTERR_BUSY ? "no answer within 5 s" : shout_get_error(shout_);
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
  if (sent_or_queued(r)) return true;
  why = shout_get_error(shout_);
  close();
  return false;
}

bool IcecastLink::flush(std::string& why) {
  // With no connection or an empty queue there is nothing to flush, and that counts as success.
  if (!connected_ || shout_queuelen(shout_) <= 0) return true;
  if (sent_or_queued(shout_send(shout_, nullptr, 0))) return true;
  why = shout_get_error(shout_);
  close();
  return false;
}

long IcecastLink::queued() const {
  // A negative length from libshout is reported as 0.
  return connected_ ? static_cast<long>(std::max<ssize_t>(0, shout_queuelen(shout_))) : 0;
}

void IcecastLink::close() {
  if (!connected_) return;
  (void)shout_close(shout_);
  connected_ = false;
}

}  // namespace korvel
