// A whole text read as one number: an integer of type T, or a float or double,
// by std::from_chars (no blanks, no "+", nothing left over, nothing out of range).
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace korvel {

template <typename T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const char* const end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace korvel
