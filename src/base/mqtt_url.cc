/*
 * Reads a broker address from left to right and writes it back without its password.
 * parse_mqtt_url takes off the scheme, cuts the rest at the first "/" into authority and prefix,
 * and leaves login, host and port to the helpers shared with the other address forms. The first
 * part found wrong ends the parse with its reason in problem.
 */
#include "base/mqtt_url.h"

#include "base/url_authority.h"

namespace korvel {

std::string MqttUrl::shown() const {
  std::string text = tls ? "mqtts://" : "mqtt://";
  if (!user.empty()) text += user + "@";
  // A ":" in the host means IPv6; without its brackets back, "::1" and port 1900 would run
  // together as "::1:1900".
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return text + ":" + std::to_string(port) + "/" + prefix;
}

bool mqtt_topic_level(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // control characters and UTF-8 names would be refused.
    if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::optional<MqttUrl> parse_mqtt_url(std::string_view text, std::string& problem) {
  MqttUrl url;
  if (text.starts_with("mqtts://")) {
    url.tls = true;
    // Set before the authority is read, so that a port in the text still replaces it.
    url.port = 8883;
    text.remove_prefix(8);
  } else if (text.starts_with("mqtt://")) {
    text.remove_prefix(7);
  } else {
    problem = "not mqtt://[USER[:PASSWORD]@]HOST[:PORT][/PREFIX] or mqtts://...";
    return std::nullopt;
  }
  std::string_view authority = text.substr(0, text.find('/'));
  if (authority.size() < text.size()) {
    const std::string_view prefix = text.substr(authority.size() + 1);
    if (!prefix.empty()) {
      // The prefix may have levels of its own ("club/vhf"), each a good topic level.
      std::string_view rest = prefix;
      for (;;) {
        const std::string_view level = rest.substr(0, rest.find('/'));
        if (!mqtt_topic_level(level)) {
          problem = "the prefix \"" + std::string(prefix) + "\" is not a topic without + or #";
          return std::nullopt;
        }
        // The level without a "/" after it is the last. "club/vhf" passes as "club" and "vhf",
        // while "a//b" and "a/" each yield an empty level and are refused.
        if (level.size() == rest.size()) break;
        rest.remove_prefix(level.size() + 1);
      }
      url.prefix = std::string(prefix);
    }
  }
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view login = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (!split_url_login(login, url.user, url.password, problem)) return std::nullopt;
  }
  const std::optional<UrlAuthority> parts = split_url_authority(authority, problem);
  if (!parts) return std::nullopt;
  url.host = parts->host;
  // The port text is never echoed: a login without its "@" puts the password there.
  if (!take_url_port(*parts, url.port, problem)) return std::nullopt;
  return url;
}

}  // namespace korvel
