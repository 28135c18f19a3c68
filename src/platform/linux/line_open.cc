#include "platform/linux/line_open.h"

#include <cerrno>

#include "platform/errors.h"
#include "platform/linux/host_notes.h"
#include "platform/linux/line_setting.h"
#include "platform/linux/open_failure.h"
#include "platform/linux/settings.h"
#include "platform/linux/tcp_connect.h"
#include "platform/linux/tcp_line.h"
#include "platform/linux/translating_line.h"
#include "platform/linux/tty_line.h"

namespace korvel {
namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr int kModelTimeoutMs = 3000;

/// "korvel: COM1 (KORVEL_COM1=rigctld:shack): " ahead of the reason.
std::string note_head(int port, const std::string& value) {
  return "korvel: COM" + std::to_string(port) + " (" + setting_text(port_setting_key(port), value) +
         "): ";
}

}  // namespace

int open_line(int port, std::unique_ptr<Line>& line) {
  line.reset();
  const std::string value = line_setting_value(port);
  if (value.empty()) return kDeviceUnavailable;
  const ParsedLineSetting parsed = parse_line_setting(value);
  if (!parsed.address) {
    add_host_note(note_head(port, value) + parsed.problem);
    return kBadFileName;
  }
  const LineAddress& a = *parsed.address;
  if (a.kind == LineKind::tty) {
    auto tty = std::make_unique<TtyLine>();
    if (const int rc = tty->open(a.path)) return note_serial_open_failure(port, a.path, errno), rc;
    line = std::move(tty);
    return 0;
  }
  const Connection c = tcp_connect(a.host, a.port, kConnectTimeoutMs);
  if (c.fd < 0) {
    add_host_note(note_head(port, value) + "cannot connect to " + address_text(a) + ": " +
                  c.reason);
    return kDeviceUnavailable;
  }
  if (a.kind == LineKind::tcp) {
    line = std::make_unique<TcpLine>(
        c.fd, note_head(port, value) + address_text(a) + " closed the connection");
    return 0;
  }
  auto translating = std::make_unique<TranslatingLine>(
      c.fd, a.kind == LineKind::gqrx ? Dialect::gqrx : Dialect::rigctld,
      note_head(port, value) + (a.kind == LineKind::gqrx ? "gqrx" : "rigctld") + " at " +
          address_text(a) + ": ");
  if (a.kind == LineKind::rigctld) {
    if (const std::string why = translating->ask_model(kModelTimeoutMs); !why.empty()) {
      add_host_note(note_head(port, value) + "rigctld at " + address_text(a) + ": " + why);
      return kDeviceUnavailable;
    }
  }
  line = std::move(translating);
  return 0;
}

}  // namespace korvel
