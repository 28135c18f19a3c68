#include "base/icecast_url.h"

#include "base/url_authority.h"

namespace korvel {
namespace {

constexpr std::string_view kForm = "icecast://USER:PASSWORD@HOST[:PORT]/MOUNT";

/// A mount that goes into the request line as it is, without escapes.
bool plain_mount(std::string_view mount) {
  if (mount.size() < 2 || mount.front() != '/' || mount.back() == '/') return false;
  for (const char c : mount) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.' || c == '/';
    if (!ok) return false;
  }
  return mount.find("//") == std::string_view::npos && mount.find("/.") == std::string_view::npos;
}

}  // namespace

std::string IcecastUrl::shown() const {
  std::string text = "icecast://" + user + "@";
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return text + ":" + std::to_string(port) + mount;
}

std::string IcecastUrl::listen_url() const {
  const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + h + ":" + std::to_string(port) + mount;
}

std::optional<IcecastUrl> parse_icecast_url(std::string_view text, std::string& problem) {
  IcecastUrl url;
  if (!text.starts_with("icecast://")) {
    problem = "not " + std::string(kForm);
    return std::nullopt;
  }
  text.remove_prefix(10);
  // Neither the host nor the mount holds an "@": the last one ends the login,
  // so the password may hold "@", ":" and "/".
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) {
    problem = "no login: " + std::string(kForm);
    return std::nullopt;
  }
  const std::string_view login = text.substr(0, at);
  text.remove_prefix(at + 1);
  if (!split_url_login(login, url.user, url.password, problem)) return std::nullopt;
  if (url.password.empty()) {
    problem = "no password: " + std::string(kForm);
    return std::nullopt;
  }
  const std::size_t slash = text.find('/');
  const std::string_view authority = text.substr(0, slash);
  const std::optional<UrlAuthority> parts = split_url_authority(authority, problem);
  if (!parts) return std::nullopt;
  url.host = parts->host;
  if (!take_url_port(*parts, url.port, problem)) return std::nullopt;
  const std::string_view mount =
      slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
  if (mount.size() <= 1) {
    problem = "no mount: " + std::string(kForm);
    return std::nullopt;
  }
  if (!plain_mount(mount)) {
    problem = "the mount \"" + std::string(mount) +
              "\" is not \"/\" and letters, digits, \"_\", \"-\", \".\" and \"/\"";
    return std::nullopt;
  }
  url.mount = std::string(mount);
  return url;
}

}  // namespace korvel
