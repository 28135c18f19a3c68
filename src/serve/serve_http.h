// korvel-report --serve: one read-only web page that follows journals (or a
// broker) live. The page, its style and its script come from the binary;
// nothing is served from the file system but the clips the journals name.
// Only GET (and HEAD) are answered.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvel {

/// korvel-report --serve ARGS...: serves until SIGINT or SIGTERM; 0, 1 when
/// the address cannot be listened on, 2 for a usage error. `mqtt_setting`:
/// the mqtt setting's value, for the broker's password.
int serve_command(const std::vector<std::string>& args, std::FILE* err,
                  const std::string& mqtt_setting = "");

}  // namespace korvel
