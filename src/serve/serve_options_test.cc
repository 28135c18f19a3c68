// korvel-report --serve's command line: the address, the journals or the
// broker, and the usage error each bad one gives.
#include "serve/serve_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

/// The options in one line, or the usage error as printed.
std::string shown(const ServeArgs& a) {
  if (!a.options) return a.usage_error;
  const ServeOptions& o = *a.options;
  std::string s = o.host + " port " + std::to_string(o.port);
  for (const std::string& j : o.journals) s += " " + j;
  for (const std::string& n : o.host_names) s += " name " + n;
  if (o.per_address != kPerAddressDefault) s += " per " + std::to_string(o.per_address);
  if (o.broker) s += " broker " + o.broker->shown();
  if (o.control) s += " control";
  if (!o.control_token_file.empty()) s += " token-file " + o.control_token_file;
  if (!o.tls_cert.empty()) s += " tls " + o.tls_cert + " " + o.tls_key;
  if (!o.clips.empty()) s += " clips " + o.clips;
  if (o.stream) s += " stream " + o.stream->url + " from " + o.stream->origin;
  return s;
}

const char* const kUsage =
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

std::string not_listen(const std::string& text) {
  return "korvel-report: --serve " + text + ": not [HOST:]PORT with PORT 1..65535\n";
}

TEST(ServeOptions, EachCommandLineGivesItsOptionsOrItsUsageError) {
  const struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"8080", "a.csv", "b.csv"}, "127.0.0.1 port 8080 a.csv b.csv"},
      {{"0.0.0.0:1", "a.csv"}, "0.0.0.0 port 1 a.csv"},
      {{"[::1]:65535", "a.csv"}, "::1 port 65535 a.csv"},
      {{"[fe80::1%eth0]:80", "a.csv"}, "fe80::1%eth0 port 80 a.csv"},
      {{"8080", "mqtt://ham@broker/station"},
       "127.0.0.1 port 8080 broker mqtt://ham@broker:1883/station"},
      {{"8080", "mqtt://ham:secret@broker/station"},
       "korvel-report: --serve: no password on the command line, where every user can read it; "
       "--serve takes it from the mqtt setting (KORVEL_MQTT, or mqtt in korvel.conf) when that "
       "names the same broker\n"},
      {{"8080", "mqtts://broker"}, "127.0.0.1 port 8080 broker mqtts://broker:8883/korvel"},
      // A broker only in the first place after the address: later, a journal's name.
      {{"8080", "a.csv", "mqtt://broker"}, "127.0.0.1 port 8080 a.csv mqtt://broker"},
      {{}, kUsage},
      {{"8080"}, kUsage},
      {{"abc", "a.csv"}, not_listen("abc")},
      {{"0", "a.csv"}, not_listen("0")},
      {{"65536", "a.csv"}, not_listen("65536")},
      {{"-1", "a.csv"}, not_listen("-1")},
      {{":8080", "a.csv"}, not_listen(":8080")},
      {{"host:", "a.csv"}, not_listen("host:")},
      {{"[::1", "a.csv"}, not_listen("[::1")},
      {{"[::1]8080", "a.csv"}, not_listen("[::1]8080")},
      {{"[]:8080", "a.csv"}, not_listen("[]:8080")},
      {{"8080", "mqtt://broker", "a.csv"},
       "korvel-report: --serve: one broker, and no journals beside it\n"},
      {{"8080", "mqtt://"}, "korvel-report: --serve: no host\n"},
      {{"8080", "mqtt://broker:99999"}, "korvel-report: --serve: the port is not 1..65535\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    EXPECT_EQ(shown(parse_serve_args(c.args)), c.shown) << line;
  }
}

TEST(ServeOptions, HostNamesAndThePerAddressLimitComeAnywhereAmongTheArguments) {
  const struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"--host-name", "Shack.Example.org", "8080", "a.csv"},
       "127.0.0.1 port 8080 a.csv name shack.example.org"},
      {{"8080", "a.csv", "--host-name", "pi", "--host-name", "pi.lan", "--per-address", "5"},
       "127.0.0.1 port 8080 a.csv name pi name pi.lan per 5"},
      {{"--per-address", "100000", "8080", "mqtt://broker"},
       "127.0.0.1 port 8080 per 100000 broker mqtt://broker:1883/korvel"},
      {{"--host-name", "evil/x", "8080", "a.csv"},
       "korvel-report: --serve --host-name evil/x: not a host name\n"},
      {{"--host-name", "", "8080", "a.csv"},
       "korvel-report: --serve --host-name : not a host name\n"},
      {{"--host-name", std::string(254, 'a'), "8080", "a.csv"},
       "korvel-report: --serve --host-name " + std::string(254, 'a') + ": not a host name\n"},
      {{"--per-address", "0", "8080", "a.csv"},
       "korvel-report: --serve --per-address 0: not 1..100000\n"},
      {{"--per-address", "x", "8080", "a.csv"},
       "korvel-report: --serve --per-address x: not 1..100000\n"},
      {{"8080", "a.csv", "--host-name"},
       "korvel-report: --serve --host-name: a value is missing\n"},
      {{"--listen", "8080", "a.csv"}, "korvel-report: --serve: --listen?\n"},
      {{"--host-name", "pi", "8080"}, kUsage},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    EXPECT_EQ(shown(parse_serve_args(c.args)), c.shown) << line;
  }
}

// The token is never taken from the command line, nor repeated from it: the
// refusal names the option only, whatever came after '='.
TEST(ServeOptions, ControlNeedsABrokerUserAndTakesNoTokenOnTheCommandLine) {
  const std::string no_token =
      ": no token on the command line, where every user can read it; --control-token-file FILE, "
      "or KORVEL_CONTROL_TOKEN in the environment\n";
  const struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"--control", "8080", "mqtt://page@broker/club"},
       "127.0.0.1 port 8080 broker mqtt://page@broker:1883/club control"},
      {{"8080", "--control-token-file", "t.txt", "mqtt://page@broker", "--control"},
       "127.0.0.1 port 8080 broker mqtt://page@broker:1883/korvel control token-file t.txt"},
      {{"--tls-cert", "c.pem", "--tls-key", "k.pem", "8443", "a.csv"},
       "127.0.0.1 port 8443 a.csv tls c.pem k.pem"},
      {{"--control", "8080", "a.csv"},
       "korvel-report: --serve --control: the commands go through a broker: --control follows "
       "mqtt://USER@HOST/PREFIX, not journals\n"},
      {{"--control", "8080", "mqtt://broker/club"},
       "korvel-report: --serve --control: the commands go out as the broker user the broker's "
       "ACL lets steer: mqtt://USER@HOST/PREFIX\n"},
      {{"--control-token", "s3cr3t-s3cr3t-s3cr3t", "8080", "mqtt://page@broker"},
       "korvel-report: --serve --control-token" + no_token},
      {{"--control-token=s3cr3t-s3cr3t-s3cr3t", "8080", "mqtt://page@broker"},
       "korvel-report: --serve --control-token" + no_token},
      {{"--token=s3cr3t-s3cr3t-s3cr3t", "8080", "mqtt://page@broker"},
       "korvel-report: --serve --token" + no_token},
      {{"--tls-cert", "c.pem", "8443", "a.csv"},
       "korvel-report: --serve: --tls-cert and --tls-key go together\n"},
      {{"--tls-key", "k.pem", "8443", "a.csv"},
       "korvel-report: --serve: --tls-cert and --tls-key go together\n"},
      {{"8080", "mqtt://page@broker", "--control-token-file"},
       "korvel-report: --serve --control-token-file: a value is missing\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    EXPECT_EQ(shown(parse_serve_args(c.args)), c.shown) << line;
  }
}

// The live stream's address goes to every page: a login in it is refused, and
// the refusal never repeats the value (it may be the source's password).
TEST(ServeOptions, TheClipsFolderAndAListenersStreamAddress) {
  const struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"--clips", "/srv/clips", "8080", "a.csv"}, "127.0.0.1 port 8080 a.csv clips /srv/clips"},
      {{"8080", "mqtt://broker", "--clips", "c"},
       "127.0.0.1 port 8080 broker mqtt://broker:1883/korvel clips c"},
      {{"8080", "a.csv", "--stream-url", "http://shack.lan:8000/scanner"},
       "127.0.0.1 port 8080 a.csv stream http://shack.lan:8000/scanner from "
       "http://shack.lan:8000"},
      {{"--stream-url", "https://[::1]/live.opus", "8080", "a.csv"},
       "127.0.0.1 port 8080 a.csv stream https://[::1]/live.opus from https://[::1]"},
      {{"--clips", "", "8080", "a.csv"}, "korvel-report: --serve --clips: an empty folder name\n"},
      {{"8080", "a.csv", "--clips"}, "korvel-report: --serve --clips: a value is missing\n"},
      {{"--stream-url", "http://source:hackme@shack:8000/scanner", "8080", "a.csv"},
       "korvel-report: --serve --stream-url: a listener's address has no user:password (the "
       "page would show it)\n"},
      {{"--stream-url", "icecast://source:hackme@shack:8000/scanner", "8080", "a.csv"},
       "korvel-report: --serve --stream-url: not http://HOST[:PORT]/MOUNT\n"},
      {{"--stream-url", "http://shack:8000", "8080", "a.csv"},
       "korvel-report: --serve --stream-url: no mount after the host (http://HOST[:PORT]/MOUNT)\n"},
      {{"--stream-url", "http://shack:8000/a b", "8080", "a.csv"},
       "korvel-report: --serve --stream-url: no mount after the host (http://HOST[:PORT]/MOUNT)\n"},
      {{"--stream-url", "http://shack:0/x", "8080", "a.csv"},
       "korvel-report: --serve --stream-url: the port is not 1..65535\n"},
      {{"--stream-url", "http://a;b/x", "8080", "a.csv"},
       "korvel-report: --serve --stream-url: not a host name or address\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    EXPECT_EQ(shown(parse_serve_args(c.args)), c.shown) << line;
  }
}

TEST(ServeOptions, AJournalsClipsAreBesideIt) {
  EXPECT_EQ(clips_beside("/home/ham/shack.csv"), "/home/ham/clips");
  EXPECT_EQ(clips_beside("logs/shack.csv"), "logs/clips");
  EXPECT_EQ(clips_beside("shack.csv"), "clips");
}

}  // namespace
}  // namespace korvel
