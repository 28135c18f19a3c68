// The token that lets a page steer the scan through korvel-report --serve
// --control. It never comes from the command line (every user can read one):
// from a file only its owner can read, or from KORVEL_CONTROL_TOKEN. A request
// carries it in `Authorization: Bearer TOKEN`, compared in constant time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

/// The shortest token taken: a guess per second (wrong tokens are slowed) never finds one.
inline constexpr std::size_t kShortestToken = 16;
inline constexpr std::size_t kLongestToken = 256;

/// The token of the file `path` (its first line, spaces around it dropped)
/// when `path` is not empty, else `environment` (KORVEL_CONTROL_TOKEN's
/// value, null when unset); nothing, with why on `problem`, when neither
/// gives one, the file can be read by its group or others, or the token is
/// not 16 to 256 characters of a Bearer token (letters, digits, -._~+/=).
std::optional<std::string> load_control_token(const std::string& path, const char* environment,
                                              std::string& problem);

/// True when `header`, an Authorization header's value, is "Bearer " and
/// `token`; the time taken depends on the lengths only, never on where they differ.
bool bearer_matches(std::string_view header, std::string_view token);

}  // namespace korvel
