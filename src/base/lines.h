// A text cut into its lines at each "\n", without the line ends. A last line
// without a line end is a line too; an empty text has none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

inline std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

}  // namespace korvel
