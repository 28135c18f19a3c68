// korvel-report --serve's command line: where to listen, the names the server
// answers to, and the journals or the broker to follow. Nothing is opened
// here; serve_http.cc does that.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mqtt_url.h"
#include "serve/stream_url.h"

namespace korvel {

/// Connections one client address may hold unless --per-address says otherwise:
/// a household behind one router, each page with its stream and a few requests.
inline constexpr int kPerAddressDefault = 64;

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  std::vector<std::string> journals;
  std::optional<MqttUrl> broker;        ///< in place of journals
  std::vector<std::string> host_names;  ///< --host-name: more names a request's Host may give
  int per_address = kPerAddressDefault;
  /// --clips DIR: the clips folder of every journal (and of the broker's clips);
  /// "" for the clips/ folder beside each journal (and none for a broker).
  std::string clips;
  std::optional<StreamUrl> stream;  ///< --stream-url: the live stream, for listeners
  bool control = false;             ///< --control: the page may steer the scan through the broker
  std::string control_token_file;   ///< --control-token-file; else KORVEL_CONTROL_TOKEN
  std::string tls_cert;             ///< --tls-cert and --tls-key: HTTPS
  std::string tls_key;
};

/// The clips folder of the journal at `journal` when --clips names none: clips/ beside it.
std::string clips_beside(const std::string& journal);

/// "[HOST:]PORT" ("8080", "0.0.0.0:8080", "[::1]:8080"); nothing when it is not that.
std::optional<ServeOptions> parse_listen(std::string_view text);

/// What --serve ARGS... asks for, or the usage error to print (whole lines).
struct ServeArgs {
  std::optional<ServeOptions> options;
  std::string usage_error;
};

/// `all`: [HOST:]PORT, then JOURNAL... or one mqtt:// (or mqtts://) address
/// without a password; `--host-name NAME` (repeatable), `--per-address N`,
/// `--control` (a broker with a user only), `--control-token-file FILE`,
/// `--tls-cert FILE` and `--tls-key FILE` (both or neither), `--clips DIR` and
/// `--stream-url URL` anywhere among them. No option carries a token: one that
/// looks as if it did is refused without repeating its value. `mqtt_setting`
/// is the mqtt setting's value, its login taken for the same broker (serve_login.h).
ServeArgs parse_serve_args(const std::vector<std::string>& all, std::string_view mqtt_setting = "");

}  // namespace korvel
