#include "serve/serve_options.h"

#include "base/parse_number.h"
#include "serve/serve_login.h"

namespace korvel {

std::optional<ServeOptions> parse_listen(std::string_view text) {
  ServeOptions o;
  std::string_view port = text;
  if (text.starts_with("[")) {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    o.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    o.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  }
  const auto p = parse_number<int>(port);
  if (o.host.empty() || !p || *p < 1 || *p > 65535) return std::nullopt;
  o.port = *p;
  return o;
}

bool loopback_host(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

ServeArgs parse_serve_args(const std::vector<std::string>& args, std::string_view mqtt_setting) {
  if (args.size() < 2) {
    return {std::nullopt,
            "Usage: korvel-report --serve [HOST:]PORT JOURNAL...\n"
            "       korvel-report --serve [HOST:]PORT mqtt://[USER@]HOST[:PORT][/PREFIX]\n"
            "The broker's password comes from the mqtt setting (KORVEL_MQTT, or mqtt in\n"
            "korvel.conf) when it names the same broker.\n"};
  }
  std::optional<ServeOptions> o = parse_listen(args[0]);
  if (!o) {
    return {std::nullopt,
            "korvel-report: --serve " + args[0] + ": not [HOST:]PORT with PORT 1..65535\n"};
  }
  if (!args[1].starts_with("mqtt://") && !args[1].starts_with("mqtts://")) {
    o->journals.assign(args.begin() + 1, args.end());
    return {o, ""};
  }
  std::string problem;
  o->broker = parse_mqtt_url(args[1], problem);
  if (!o->broker || args.size() > 2) {
    return {std::nullopt, "korvel-report: --serve: " +
                              (o->broker ? "one broker, and no journals beside it" : problem) +
                              "\n"};
  }
  if (std::string refused = take_login(*o->broker, mqtt_setting); !refused.empty())
    return {std::nullopt, refused};
  return {o, ""};
}

}  // namespace korvel
