/*
 * Turns a port's setting into an open line: the value is parsed into an address, and the factory
 * of the address's kind does the opening. The request carries port, value and address together, so
 * a failure at any stage can name the setting it came from.
 */
#include "platform/linux/line_open.h"

#include "platform/errors.h"
#include "platform/linux/host_notes.h"
#include "platform/linux/line_kinds.h"
#include "platform/linux/settings.h"
#include "platform/linux/tcp_connect.h"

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

bool network_line(int port) {
  const ParsedLineSetting parsed = parse_line_setting(line_setting_value(port));
  // "tcp:shack" lacks its port, so it parses to no address and does not count as a network line.
  return parsed.address && !parsed.address->kind->scheme.empty();
}

int open_line(int port, std::unique_ptr<Line>& line) {
  // The previous line is destroyed first, so its device is closed before a new opening, and a
  // refused value leaves the pointer null.
  line.reset();
  LineRequest r{port, line_setting_value(port), {}};
  if (r.value.empty()) return kDeviceUnavailable;
  ParsedLineSetting parsed = parse_line_setting(r.value);
  if (!parsed.address) {
    add_host_note(r.note_head() + parsed.problem);
    return kBadFileName;
  }
  r.address = std::move(*parsed.address);
  return r.address.kind->open(r, line);
}

}  // namespace korvel
