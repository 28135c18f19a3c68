/*
 * Decides whether a Host value is an address or one of a fixed list of names. The constructor and
 * allows() both pass names through lower(), so a plain comparison is enough. The bracketed form is
 * taken first, because the colons inside an IPv6 address would otherwise be read as the start of a
 * port.
 */
#include "serve/host_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

#include "base/parse_number.h"

namespace korvel {
namespace {

std::string lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s.ends_with('.')) s.pop_back();  // "localhost." is the same name
  return s;
}

bool port_text(std::string_view text) {
  const auto p = parse_number<int>(text);
  return p && *p >= 1 && *p <= 65535;
}

bool ipv4(const std::string& text) {
  // inet_pton takes only four dotted decimal parts, so "0x7f000001" passes as a listed name or not
  // at all.
  in_addr a{};
  return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool ipv6(const std::string& text) {
  in6_addr a{};
  return ::inet_pton(AF_INET6, text.c_str(), &a) == 1;
}

}  // namespace

HostCheck::HostCheck(const std::string& listen_host, const std::vector<std::string>& names) {
  names_.push_back("localhost");
  names_.push_back(lower(listen_host));
  for (const std::string& n : names) names_.push_back(lower(n));
}

bool HostCheck::allows(std::string_view host) const {
  // No Host at all: an HTTP/1.0 client, never a browser (the library refuses HTTP/1.1 without).
  if (host.empty()) return true;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view after = host.substr(close + 1);
    if (!after.empty() && !(after.starts_with(':') && port_text(after.substr(1)))) return false;
    // For "[::1]:8080" `close` is 4, so the 3 characters from index 1, "::1", are checked.
    return ipv6(std::string(host.substr(1, close - 1)));
  }
  std::string_view name = host;
  // A colon promises a port: "shack.lan:" is refused, not read as "shack.lan".
  if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!port_text(host.substr(colon + 1))) return false;
    name = host.substr(0, colon);
  }
  const std::string n = lower(name);
  if (ipv4(n)) return true;
  return std::find(names_.begin(), names_.end(), n) != names_.end();
}

}  // namespace korvel
