#include "platform/linux/line/line_request.h"

#include "platform/linux/host/host_notes.h"
#include "platform/linux/host/settings.h"
#include "platform/linux/line/tcp_connect.h"

namespace korvel {
namespace {

constexpr int kConnectTimeoutMs = 3000;

}  // namespace

std::string LineRequest::note_head() const {
  return "korvel: COM" + std::to_string(port) + " (" + setting_text(port_setting_key(port), value) +
         "): ";
}

int connect_server(const LineRequest& r) {
  const Connection c = tcp_connect(r.address.host, r.address.port, kConnectTimeoutMs);
  // A signal ends the program: the connection it cut short is no fault to report.
  if (c.fd < 0 && !c.interrupted) {
    add_host_note(r.note_head() + "cannot connect to " + address_text(r.address) + ": " + c.reason);
  }
  return c.fd;
}

}  // namespace korvel
