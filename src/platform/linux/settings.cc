/*
 * Turns a setting's key into an environment variable's name and looks that up; an unset variable
 * and an empty one both read as "".
 */
#include "platform/linux/settings.h"

#include <cctype>
#include <cstdlib>

namespace korvel {

std::string setting_variable(std::string_view key) {
  std::string name = "KORVEL_";
  for (const char c : key) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string setting(std::string_view key) {
  const char* v = std::getenv(setting_variable(key).c_str());
  return v != nullptr ? v : "";
}

}  // namespace korvel
