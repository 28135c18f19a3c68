/*
 * Splits the part of an address between the scheme and the path. The caller first cuts off the
 * login at its "@" and passes it to split_url_login; the remainder goes through
 * split_url_authority, whose result take_url_port then checks.
 */
#include "base/url_authority.h"

#include "base/parse_number.h"

namespace korvel {

std::optional<UrlAuthority> split_url_authority(std::string_view authority, std::string& problem) {
  UrlAuthority a;
  if (authority.starts_with("[")) {
    // Colons inside the brackets belong to the address, so a port is looked for only after the
    // "]".
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      problem = "an IPv6 address without its closing ]";
      return std::nullopt;
    }
    a.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(":")) {
      problem = "text after the IPv6 address";
      return std::nullopt;
    }
    a.port_given = !after.empty();
    if (a.port_given) a.port = after.substr(1);
  } else {
    const std::size_t colon = authority.find(':');
    a.host = std::string(authority.substr(0, colon));
    // Kept apart from the text so that "db:" differs from "db": the first gives an empty port,
    // which is refused, the second keeps the default. The port text is a view into the caller's
    // authority and must not outlive it.
    a.port_given = colon != std::string_view::npos;
    if (a.port_given) a.port = authority.substr(colon + 1);
  }
  if (a.host.empty()) {
    problem = "no host";
    return std::nullopt;
  }
  return a;
}

bool take_url_port(const UrlAuthority& a, int& port, std::string& problem) {
  if (!a.port_given) return true;
  const auto p = parse_number<int>(a.port);
  if (!p || *p < 1 || *p > 65535) {
    problem = "the port is not 1..65535";
    return false;
  }
  port = *p;
  return true;
}

bool split_url_login(std::string_view login, std::string& user, std::string& password,
                     std::string& problem) {
  // The first ":" ends the user name, so "ham:p@ss:w" gives the password "p@ss:w".
  const std::size_t colon = login.find(':');
  user = std::string(login.substr(0, colon));
  if (colon != std::string_view::npos) password = std::string(login.substr(colon + 1));
  if (user.empty()) {
    problem = "a password without a user name";
    return false;
  }
  return true;
}

}  // namespace korvel
