/*
 * Translates between JSON and the two structs for commands and their acknowledgements. A page's
 * body is parsed strictly, with the first fault found put into `problem`; a command then goes out
 * as a message under a fresh id, and an acknowledgement comes back carrying an id. Parsing reports
 * failure through an empty optional rather than an exception for malformed JSON.
 */
#include "serve/control_command.h"

#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "base/mqtt_url.h"

namespace korvel {
namespace {

constexpr std::size_t kLongestStation = 64;

/// "145.0125": MHz as a plan holds it, digits and one point, with 1 to 5 decimals (10 Hz).
bool mhz_text(const std::string& t) {
  // One to four digits may stand before the point. In "145.0125" the point is at 3 and the size is
  // 8, which leaves 4 decimals; a second point fails the digit loop.
  const std::size_t point = t.find('.');
  if (point == std::string::npos || point == 0 || point > 4) return false;
  const std::size_t decimals = t.size() - point - 1;
  if (decimals < 1 || decimals > 5) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i != point && (t[i] < '0' || t[i] > '9')) return false;
  }
  return true;
}

// A missing key succeeds and leaves `out` as it was, so callers must check required fields
// themselves. False means that the key holds something other than a string.
bool string_field(const nlohmann::json& j, const char* key, std::string& out) {
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::optional<PageCommand> parse_page_command(std::string_view body, std::string& problem) {
  if (body.size() > kLongestControlBody) {
    problem = "the body is longer than 1024 bytes";
    return std::nullopt;
  }
  // With exceptions off, bad JSON comes back as a discarded value, which the next test catches.
  const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    problem = "the body is no JSON object";
    return std::nullopt;
  }
  for (const auto& [key, value] : j.items()) {
    if (key != "station" && key != "command" && key != "mhz") {
      problem = "a field that is not station, command or mhz";
      return std::nullopt;
    }
  }
  PageCommand c;
  if (!string_field(j, "station", c.station) || !string_field(j, "command", c.command) ||
      !string_field(j, "mhz", c.mhz)) {
    problem = "station, command and mhz are strings";
    return std::nullopt;
  }
  // A missing station has passed string_field, so it is judged here as an empty string.
  if (c.station.size() > kLongestStation || !mqtt_topic_level(c.station)) {
    problem = "no station, or one that cannot stand in a topic";
    return std::nullopt;
  }
  const bool takes_mhz = c.command == "lockout" || c.command == "hold";
  if (!takes_mhz && c.command != "skip" && c.command != "pause" && c.command != "resume") {
    problem = "the command is not skip, lockout, pause, resume or hold";
    return std::nullopt;
  }
  // Asks whether the key is present, not whether the text is empty, so an explicit "mhz": "" is
  // refused. A lockout without the key passes.
  if (j.contains("mhz") && (!takes_mhz || !mhz_text(c.mhz))) {
    problem = takes_mhz ? "mhz is not a frequency in MHz such as 145.0125"
                        : "mhz goes with lockout and hold only";
    return std::nullopt;
  }
  // A given mhz has already been checked, so an empty one here means the key was absent.
  if (c.command == "hold" && c.mhz.empty()) {
    problem = "hold needs mhz";
    return std::nullopt;
  }
  return c;
}

std::string new_command_id() {
  // The random half keeps ids apart across restarts; the count within one run.
  static const uint64_t start = [] {
    std::random_device device;
    return (uint64_t{device()} << 32) ^ device();
  }();
  static std::atomic<uint64_t> count{0};
  // Sixteen hex digits and the closing NUL.
  char text[17];
  // The atomic step gives concurrent callers different counts; the unsigned sum may wrap without
  // harm.
  const uint64_t id = start + count.fetch_add(1);
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

std::string command_message(const std::string& id, const PageCommand& c) {
  nlohmann::json j = {{"id", id}, {"command", c.command}};
  // Left out when empty, so a lockout without a frequency sends no mhz field at all.
  if (!c.mhz.empty()) j["mhz"] = c.mhz;
  return j.dump();
}

std::optional<CommandAck> parse_command_ack(std::string_view payload) {
  // The size is checked before parsing, so an oversized payload costs no parsing work.
  if (payload.size() > 4 * kLongestCommand) return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(payload, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  CommandAck a;
  if (!string_field(j, "id", a.id) || !string_field(j, "command", a.command) ||
      !string_field(j, "result", a.result) || !string_field(j, "reason", a.reason)) {
    return std::nullopt;
  }
  // A missing id or result is still empty and fails here; a missing command or reason is accepted.
  if (a.id.empty() || (a.result != "done" && a.result != "refused")) return std::nullopt;
  return a;
}

std::string ack_json(const CommandAck& a) {
  nlohmann::json j = {{"id", a.id}, {"command", a.command}, {"result", a.result}};
  if (!a.reason.empty()) j["reason"] = a.reason;
  // Compact output on one line. Invalid UTF-8 in a field is replaced, where the default handler
  // would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace korvel
