#include "serve/serve_options.h"

#include <algorithm>
#include <cctype>

#include "base/parse_number.h"
#include "serve/serve_login.h"

namespace korvel {
namespace {

constexpr const char* kUsage =
    "Usage: korvel-report --serve [--host-name NAME]... [--per-address N] [TLS] [HOST:]PORT "
    "JOURNAL...\n"
    "       korvel-report --serve [--host-name NAME]... [--per-address N] [TLS] [HOST:]PORT "
    "mqtt://[USER@]HOST[:PORT][/PREFIX]\n"
    "       korvel-report --serve --control [--control-token-file FILE] [TLS] ... [HOST:]PORT "
    "mqtt://USER@HOST[:PORT][/PREFIX]\n"
    "       with --clips DIR (the clips' folder; clips/ beside each journal when not given)\n"
    "       and --stream-url http://HOST:PORT/MOUNT (the live stream, for listeners)\n"
    "TLS is --tls-cert FILE --tls-key FILE. The broker's password comes from the\n"
    "mqtt setting (KORVEL_MQTT, or mqtt in korvel.conf) when it names the same\n"
    "broker; the control token from --control-token-file or KORVEL_CONTROL_TOKEN.\n";

/// The options that take a file's name, and where it goes.
std::string* value_of(const std::string& option, ServeOptions& o) {
  if (option == "--control-token-file") return &o.control_token_file;
  if (option == "--tls-cert") return &o.tls_cert;
  if (option == "--tls-key") return &o.tls_key;
  return nullptr;
}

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
    if (a == "--control") {
      o.control = true;
      continue;
    }
    if (a.find("token") != std::string::npos && a != "--control-token-file") {
      // Its value, in the option or after it, is never repeated: it may be the token.
      return "korvel-report: --serve " + a.substr(0, a.find('=')) +
             ": no token on the command line, where every user can read it; "
             "--control-token-file FILE, or KORVEL_CONTROL_TOKEN in the environment\n";
    }
    if (a != "--host-name" && a != "--per-address" && a != "--clips" && a != "--stream-url" &&
        value_of(a, o) == nullptr) {
      return "korvel-report: --serve: " + a + "?\n";
    }
    if (i + 1 == args.size()) return "korvel-report: --serve " + a + ": a value is missing\n";
    const std::string& value = args[++i];
    if (std::string* file = value_of(a, o)) {
      *file = value;
    } else if (a == "--host-name") {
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
  flags.host = o->host;
  flags.port = o->port;
  o = flags;
  if (o->tls_cert.empty() != o->tls_key.empty()) {
    return {std::nullopt, "korvel-report: --serve: --tls-cert and --tls-key go together\n"};
  }
  if (!args[1].starts_with("mqtt://") && !args[1].starts_with("mqtts://")) {
    if (o->control) {
      return {std::nullopt,
              "korvel-report: --serve --control: the commands go through a broker: "
              "--control follows mqtt://USER@HOST/PREFIX, not journals\n"};
    }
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
  if (o->control && o->broker->user.empty()) {
    return {std::nullopt,
            "korvel-report: --serve --control: the commands go out as the broker user the "
            "broker's ACL lets steer: mqtt://USER@HOST/PREFIX\n"};
  }
  return {o, ""};
}

}  // namespace korvel
