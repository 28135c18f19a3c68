// Feeds any bytes as a message of the command topic. Whatever comes, the
// reading takes at most its bound, refuses or gives exactly one of the
// commands with a good id, and its answer is one JSON object that echoes
// only what was good; anything else aborts.
//
// Input: byte 0 is the retained flag (bit 0) and the user's length (the rest,
// 0..127 bytes taken from the front); then the payload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "control/remote_commands.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

bool good_id(const std::string& id) {
  if (id.empty() || id.size() > 32) return false;
  for (const char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool retained = (data[0] & 1) != 0;
  const std::size_t user_size = std::min<std::size_t>(data[0] >> 1, size - 1);
  const std::string_view user(reinterpret_cast<const char*>(data + 1), user_size);
  const std::string_view payload(reinterpret_cast<const char*>(data + 1 + user_size),
                                 size - 1 - user_size);
  const korvel::RemoteCommand c = korvel::read_command(user, payload, retained);

  check(c.user.size() <= 64, "a user longer than 64 bytes");
  for (const char ch : c.user) check(static_cast<unsigned char>(ch) >= 0x20, "a control character");
  check(c.id.empty() || good_id(c.id), "a bad id echoed");
  const std::string_view names[] = {"", "skip", "lockout", "pause", "resume", "hold"};
  check(std::find(std::begin(names), std::end(names), c.command) != std::end(names),
        "an unknown command echoed");
  if (retained) check(c.refused == "retained", "a retained message not refused");
  if (payload.size() > korvel::kCommandBytes) check(!c.refused.empty(), "past the bound taken");
  if (c.refused.empty()) {
    check(good_id(c.id) && !c.command.empty(), "a command taken without id or name");
    check(c.command != "hold" || !c.mhz.empty(), "a hold without a frequency");
    check(c.mhz.empty() || c.ten_hz > 0 || c.mhz.find_first_not_of("0.") == std::string::npos,
          "a frequency not read");
  }
  const auto answer = nlohmann::json::parse(korvel::answer_json(c, c.refused), nullptr, false);
  check(answer.is_object(), "an answer that is no JSON object");
  check(answer.at("id") == c.id && answer.at("command") == c.command, "an answer that echoes else");
  check(answer.at("result") == (c.refused.empty() ? "done" : "refused"), "a wrong result");
  return 0;
}
