/*
 * Checks a listener's stream address and works out its origin. Scheme, authority, host, port and
 * mount are tested in turn, and the first failure ends the parse without a value. Nothing is
 * escaped or rewritten: a text passes as it stands or is refused.
 */
#include "serve/stream_url.h"

#include <cctype>

#include "base/url_authority.h"

namespace korvel {
namespace {

/// A host as a name or an address: nothing that could end the page's policy or its URL.
bool plain_host(std::string_view host) {
  for (const char c : host) {
    // The colon admits numeric IPv6 addresses. The cast is needed because isalnum is undefined for
    // negative char values.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != ':')
      return false;
  }
  return true;
}

/// A mount's path: printable ASCII without spaces, quotes, angle brackets or a fragment.
bool plain_path(std::string_view path) {
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f ||
        std::string_view("\"'<>\\`{}|^#").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

std::optional<StreamUrl> parse_stream_url(std::string_view text, std::string& problem) {
  std::string_view rest = text;
  std::string scheme;
  for (const char* s : {"http://", "https://"}) {
    if (rest.starts_with(s)) scheme = s;
  }
  if (scheme.empty()) {
    problem = "not http://HOST[:PORT]/MOUNT";
    return std::nullopt;
  }
  rest.remove_prefix(scheme.size());
  const std::size_t slash = rest.find('/');
  // Without a slash, find gives npos and the whole rest is the authority; the path is then empty
  // and refused below.
  const std::string_view authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) {
    problem = "a listener's address has no user:password (the page would show it)";
    return std::nullopt;
  }
  const std::optional<UrlAuthority> a = split_url_authority(authority, problem);
  if (!a) return std::nullopt;
  if (!plain_host(a->host)) {
    problem = "not a host name or address";
    return std::nullopt;
  }
  // The port is only checked here; its number is not kept.
  if (int port = 0; !take_url_port(*a, port, problem)) return std::nullopt;
  const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
  // A lone "/" has size 1 and names no mount.
  if (path.size() < 2 || !plain_path(path)) {
    problem = "no mount after the host (http://HOST[:PORT]/MOUNT)";
    return std::nullopt;
  }
  return StreamUrl{std::string(text), scheme + std::string(authority)};
}

}  // namespace korvel
