/*
 * Turns the text of a COM port's setting into an address, or into a sentence that says why it is
 * none. line_setting_value picks the text, parse_line_setting splits off the scheme and takes a
 * tty path as it stands, and network_address reads host and port by the rules of the LineKind it
 * is handed. Nothing here opens a device or looks up a name, so a well-formed value may still
 * point at nothing.
 */
#include "platform/linux/line/line_setting.h"

#include <cctype>

#include "base/parse_number.h"
#include "platform/linux/host/settings.h"
#include "platform/linux/line/line_kinds.h"

namespace korvel {
namespace {

std::optional<int> port_number(std::string_view text) {
  const std::optional<int> port = parse_number<int>(text);
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  return port;
}

ParsedLineSetting problem(const LineKind& s, std::string_view what) {
  return {std::nullopt,
          std::string(s.scheme) + ": " + std::string(what) + ", as in " + std::string(s.example)};
}

ParsedLineSetting network_address(const LineKind& s, std::string_view rest) {
  std::string_view host = rest;
  std::string_view port_text;
  // Kept apart from port_text because "host:" and "host" both leave that empty: the first is a bad
  // port, the second may take the default.
  bool has_port = false;
  if (!rest.empty() && rest.front() == '[') {  // [IPv6]:PORT
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return problem(s, "an IPv6 address needs its ]");
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return problem(s, "a colon must follow the ]");
      port_text = after.substr(1);
      has_port = true;
    }
  } else if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port_text = rest.substr(colon + 1);
    has_port = true;
    // The split is at the last colon, so a bare ::1 leaves the host ":", and a colon still in the
    // host gives away an unbracketed IPv6 address.
    if (host.find(':') != std::string_view::npos) {
      return problem(s, "an IPv6 address goes in brackets");
    }
  }
  if (host.empty()) return problem(s, s.default_port ? "the host is missing" : "needs HOST:PORT");
  // This comes before the port check, so tcp:/dev/ttyS0 is told about its host and not about a
  // missing port.
  for (const char c : host) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '/') {
      return problem(s, "the host \"" + std::string(host) + "\" is no host name");
    }
  }
  // A default_port of 0 marks a kind whose port must be given.
  int port = s.default_port;
  if (has_port) {
    const std::optional<int> p = port_number(port_text);
    if (!p) return problem(s, "the port \"" + std::string(port_text) + "\" is not 1..65535");
    port = *p;
  } else if (port == 0) {
    return problem(s, "the port is missing");
  }
  LineAddress a;
  // The address borrows the LineKind, which must outlive it.
  a.kind = &s;
  a.host = std::string(host);
  a.port = port;
  return {a, ""};
}

}  // namespace

std::string line_setting_value(int port) {
  const std::string key = port_setting_key(port);
  if (key.empty()) return "";
  std::string v = setting(key);
  if (!v.empty()) return v;
  return port == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

ParsedLineSetting parse_line_setting(std::string_view value) {
  const std::size_t colon = value.find(':');
  bool scheme = colon != std::string_view::npos && colon > 0;
  // One character that is no letter before the colon makes the whole value a path, as the slashes
  // do in /dev/serial/by-id/usb-FTDI:port0. The cast is needed because isalpha is undefined for a
  // negative char.
  for (std::size_t i = 0; scheme && i < colon; ++i) {
    scheme = std::isalpha(static_cast<unsigned char>(value[i])) != 0;
  }
  if (!scheme) {
    LineAddress a;
    a.kind = line_kind_named("");
    a.path = std::string(value);
    return {a, ""};
  }
  const std::string_view name = value.substr(0, colon);
  const LineKind* kind = line_kind_named(name);
  if (kind == nullptr) {
    return {std::nullopt,
            "unknown kind of line \"" + std::string(name) + ":\"; use " + line_kind_forms()};
  }
  return network_address(*kind, value.substr(colon + 1));
}

std::string address_text(const LineAddress& a) {
  // Without a kind there is no scheme to judge by, so the path is returned, empty in a default
  // LineAddress.
  if (a.kind == nullptr || a.kind->scheme.empty()) return a.path;
  const bool v6 = a.host.find(':') != std::string::npos;
  return (v6 ? "[" + a.host + "]" : a.host) + " port " + std::to_string(a.port);
}

}  // namespace korvel
