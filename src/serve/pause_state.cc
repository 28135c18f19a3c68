/*
 * Folds one journal record into the pause state and returns the new state. It keeps nothing
 * itself: the caller passes each result back in with the next record, in journal order.
 */
#include "serve/pause_state.h"

namespace korvel {

std::optional<std::string> paused_after(const std::optional<std::string>& paused,
                                        std::string_view kind, std::string_view action,
                                        std::string_view message) {
  if (kind == "run" || kind == "end") return paused ? std::optional<std::string>("") : paused;
  if (kind != "command") return paused;
  // "by USER: done"; a refusal ("by USER: refused: ...") changes nothing.
  constexpr std::string_view by = "by ";
  constexpr std::string_view done = ": done";
  // The size test demands a user between the two parts: "by : done" has 9 characters, exactly 3 +
  // 6, and fails.
  const bool carried_out = message.starts_with(by) && message.ends_with(done) &&
                           message.size() > by.size() + done.size();
  std::optional<std::string> now = paused ? paused : std::optional<std::string>("");
  if (!carried_out) return now;
  if (action == "pause") {
    // "by page: done" has 13 characters, so 13 - 3 - 6 = 4 are taken from index 3: "page".
    return std::string(message.substr(by.size(), message.size() - by.size() - done.size()));
  }
  if (action == "resume" || action == "hold") return std::string();
  return now;
}

}  // namespace korvel
