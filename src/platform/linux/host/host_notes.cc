/*
 * Adding, dropping and taking notes share one function-local list, built on first use. A linear
 * search on adding keeps the lines distinct, and taking swaps the list out, leaving it empty.
 */
#include "platform/linux/host/host_notes.h"

#include <algorithm>

namespace korvel {

namespace {
std::vector<std::string>& notes() {
  static std::vector<std::string> all;
  return all;
}
}  // namespace

void add_host_note(const std::string& line) {
  auto& all = notes();
  if (std::find(all.begin(), all.end(), line) == all.end()) all.push_back(line);
}

void drop_host_note(const std::string& line) {
  auto& all = notes();
  all.erase(std::remove(all.begin(), all.end(), line), all.end());
}

std::vector<std::string> take_host_notes() {
  std::vector<std::string> out;
  out.swap(notes());
  return out;
}

}  // namespace korvel
