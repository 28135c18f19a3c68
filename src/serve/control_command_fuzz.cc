// Feeds any bytes to the body a page posts to /control and to an ack read
// from the broker. Whatever comes, a body taken gives a command of the fixed
// set whose message to korvel is one JSON object of at most 256 bytes with
// exactly its id, its name and, for lockout and hold only, its MHz, under a
// station that can stand in a topic; an ack taken reads back the same from
// the answer the page gets. Anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/mqtt_url.h"
#include "serve/control_command.h"

namespace korvel {
namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "control_command_fuzz: %s\n", what);
  std::abort();
}

void check_body(std::string_view body) {
  std::string problem;
  const auto c = parse_page_command(body, problem);
  if (!c) {
    if (problem.empty()) broken("a body refused without a reason");
    return;
  }
  if (body.size() > kLongestControlBody) broken("a body past the bound taken");
  if (!mqtt_topic_level(c->station)) broken("a station that cannot stand in a topic");
  const bool takes_mhz = c->command == "lockout" || c->command == "hold";
  if (!takes_mhz && c->command != "skip" && c->command != "pause" && c->command != "resume") {
    broken("a command outside the set");
  }
  if (!takes_mhz && !c->mhz.empty()) broken("mhz with a command that takes none");
  const std::string id = new_command_id();
  const std::string message = command_message(id, *c);
  if (message.size() > kLongestCommand) broken("a message past 256 bytes");
  const auto j = nlohmann::json::parse(message, nullptr, false);
  if (!j.is_object() || j.value("id", "") != id || j.value("command", "") != c->command ||
      j.size() != (c->mhz.empty() ? 2u : 3u) || j.value("mhz", "") != c->mhz) {
    broken("the message is not the command");
  }
}

void check_ack(std::string_view payload) {
  const auto a = parse_command_ack(payload);
  if (!a) return;
  if (a->id.empty() || (a->result != "done" && a->result != "refused")) broken("a bad ack taken");
  const auto back = parse_command_ack(ack_json(*a));
  // What was read is UTF-8 (the parser takes nothing else), so it is written back as it was.
  if (!back || back->id != a->id || back->command != a->command || back->result != a->result ||
      back->reason != a->reason) {
    broken("the page's answer is not the ack");
  }
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  korvel::check_body(bytes);
  korvel::check_ack(bytes);
  return 0;
}
