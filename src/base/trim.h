// Trimming a text: the characters of a set (blanks unless told otherwise)
// dropped from its start, its end, or both. The result views the same text.
#pragma once

#include <string_view>

namespace korvel {

constexpr std::string_view trim_start(std::string_view text, std::string_view drop = " ") {
  const std::size_t first = text.find_first_not_of(drop);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

constexpr std::string_view trim_end(std::string_view text, std::string_view drop = " ") {
  const std::size_t last = text.find_last_not_of(drop);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

constexpr std::string_view trim(std::string_view text, std::string_view drop = " ") {
  return trim_end(trim_start(text, drop), drop);
}

}  // namespace korvel
