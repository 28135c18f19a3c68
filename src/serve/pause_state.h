// Whether a station's scan is paused from the broker, as its journal's
// command records tell it: a pause done pauses it, a resume or a hold done
// ends the pause, and so does a new run or the end of one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

/// After the record of kind `kind` (its action and message columns): nothing
/// while no command record was seen, "" when the scan is not paused, else the
/// broker user who paused it.
std::optional<std::string> paused_after(const std::optional<std::string>& paused,
                                        std::string_view kind, std::string_view action,
                                        std::string_view message);

}  // namespace korvel
