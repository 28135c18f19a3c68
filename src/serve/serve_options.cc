#include "serve/serve_options.h"

#include <algorithm>
#include <cctype>

#include "base/parse_number.h"
#include "serve/serve_login.h"

namespace korvel {
namespace {

constexpr const char* kUsage =
    "Usage: korvel-report --serve [--host-name NAME]... [--per-address N] [HOST:]PORT "
    "JOURNAL...\n"
    "       korvel-report --serve [--host-name NAME]... [--per-address N] [HOST:]PORT "
    "mqtt://[USER@]HOST[:PORT][/PREFIX]\n"
    "       with --clips DIR (the clips' folder; clips/ beside each journal when not given)\n"
    "       and --stream-url http://HOST:PORT/MOUNT (the live stream, for listeners)\n"
    "The broker's password comes from the mqtt setting (KORVEL_MQTT, or mqtt in\n"
    "korvel.conf) when it names the same broker.\n";

/// A name as DNS spells one: letters, digits, '-' and '.', compared in lower case.
std::optional<std::string> host_name(std::string name) {
  if (name.empty() || name.size() > 253) return std::nullopt;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

/// Takes the options out of `args` into `o`; the usage error, or "" when they are sound.
std::string take_flags(std::vector<std::string>& args, ServeOptions& o) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) {
      rest.push_back(a);
      continue;
    }
    if (a != "--host-name" && a != "--per-address" && a != "--clips" && a != "--stream-url")
      return "korvel-report: --serve: " + a + "?\n";
    if (i + 1 == args.size()) return "korvel-report: --serve " + a + ": a value is missing\n";
    const std::string& value = args[++i];
    if (a == "--host-name") {
      const auto name = host_name(value);
      if (!name) return "korvel-report: --serve --host-name " + value + ": not a host name\n";
      o.host_names.push_back(*name);
    } else if (a == "--clips") {
      if (value.empty()) return "korvel-report: --serve --clips: an empty folder name\n";
      o.clips = value;
    } else if (a == "--stream-url") {
      std::string problem;
      o.stream = parse_stream_url(value, problem);
      // Never the value itself: it may hold the source's password.
      if (!o.stream) return "korvel-report: --serve --stream-url: " + problem + "\n";
    } else {
      const auto n = parse_number<int>(value);
      if (!n || *n < 1 || *n > 100000) {
        return "korvel-report: --serve --per-address " + value + ": not 1..100000\n";
      }
      o.per_address = *n;
    }
  }
  args = std::move(rest);
  return "";
}

}  // namespace

std::string clips_beside(const std::string& journal) {
  const std::size_t slash = journal.rfind('/');
  return slash == std::string::npos ? "clips" : journal.substr(0, slash + 1) + "clips";
}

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

ServeArgs parse_serve_args(const std::vector<std::string>& all, std::string_view mqtt_setting) {
  std::vector<std::string> args = all;
  ServeOptions flags;
  if (std::string problem = take_flags(args, flags); !problem.empty()) {
    return {std::nullopt, problem};
  }
  if (args.size() < 2) return {std::nullopt, kUsage};
  std::optional<ServeOptions> o = parse_listen(args[0]);
  if (!o) {
    return {std::nullopt,
            "korvel-report: --serve " + args[0] + ": not [HOST:]PORT with PORT 1..65535\n"};
  }
  o->host_names = flags.host_names;
  o->per_address = flags.per_address;
  o->clips = flags.clips;
  o->stream = flags.stream;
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
