#include "base/influx_url.h"

#include "base/url_authority.h"

namespace korvel {
namespace {

/// A database name that goes into the query string as it is, without escapes.
bool plain_database_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string InfluxUrl::shown() const {
  std::string text = "http://";
  if (!user.empty()) text += user + "@";
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return text + ":" + std::to_string(port) + "/" + database;
}

std::string InfluxUrl::write_path() const {
  return "/write?db=" + database + "&precision=ns";
}

std::optional<InfluxUrl> parse_influx_url(std::string_view text, std::string& problem) {
  InfluxUrl url;
  if (!text.starts_with("http://")) {
    problem = "not http://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE";
    return std::nullopt;
  }
  text.remove_prefix(7);
  // Neither the host nor the database holds an "@": the last one ends the login,
  // so the password may hold "@", ":" and "/".
  const std::size_t at = text.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view login = text.substr(0, at);
    text.remove_prefix(at + 1);
    if (!split_url_login(login, url.user, url.password, problem)) return std::nullopt;
  }
  const std::size_t slash = text.find('/');
  const std::string_view authority = text.substr(0, slash);
  const std::string_view database =
      slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
  const std::optional<UrlAuthority> parts = split_url_authority(authority, problem);
  if (!parts) return std::nullopt;
  url.host = parts->host;
  if (!take_url_port(*parts, url.port, problem)) return std::nullopt;
  if (database.empty()) {
    problem = "no database: http://HOST[:PORT]/DATABASE";
    return std::nullopt;
  }
  if (!plain_database_name(database)) {
    problem = "the database \"" + std::string(database) +
              "\" is not letters, digits, \"_\", \"-\" and \".\"";
    return std::nullopt;
  }
  url.database = std::string(database);
  return url;
}

}  // namespace korvel
