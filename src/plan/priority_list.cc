#include "plan/priority_list.h"

#include "plan/frequency_lines.h"
#include "plan/lockout_list.h"

namespace korvel {

std::string parse_priority_channels(std::string_view text, std::vector<float>& khz) {
  khz.clear();
  std::vector<FrequencyLine> lines;
  int fault_line = 0;
  std::string fault = read_frequency_lines(text, lines, &fault_line);
  // A fault of read_frequency_lines names the first bad line; the checks here
  // stop at the first good line they refuse, so the earlier line wins.
  const auto refuse = [&](const FrequencyLine& l, const std::string& why) {
    if (fault.empty() || l.number < fault_line)
      fault = "line " + std::to_string(l.number) + ": " + why;
  };
  std::vector<int> numbers;  // the line of each channel taken, for a repeat's message
  for (const FrequencyLine& l : lines) {
    if (l.range) {
      refuse(l, "a priority channel is one frequency, not a range");
      break;
    }
    std::size_t same = 0;
    while (same < khz.size() && tuned_ten_hz(khz[same]) != tuned_ten_hz(l.low_khz)) ++same;
    if (same < khz.size()) {
      refuse(l, "the channel of line " + std::to_string(numbers[same]) + " again");
      break;
    }
    if (khz.size() == kMostPriorityChannels) {
      refuse(l, "more than " + std::to_string(kMostPriorityChannels) + " priority channels");
      break;
    }
    khz.push_back(l.low_khz);
    numbers.push_back(l.number);
  }
  if (!fault.empty()) khz.clear();
  return fault;
}

}  // namespace korvel
