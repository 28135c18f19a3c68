#include "plan/priority_list.h"

#include "plan/frequency_lines.h"
#include "plan/lockout_list.h"

namespace korvel {

std::string parse_priority_channels(std::string_view text, std::vector<float>& khz) {
  khz.clear();
  std::string fault;
  std::vector<int> numbers;  // the line of each channel taken, for a repeat's message
  // Lines in file order: the first that cannot be taken is the fault.
  for_each_entry_line(text, [&](int number, std::string_view line) {
    const auto refuse = [&](const std::string& why) {
      fault = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    float low = 0;
    float high = 0;
    if (std::string why; !read_frequency_span(line, low, high, why)) return refuse(why);
    // A range's dash comes after its first number, as the span reads it.
    if (line.find('-', 1) != std::string_view::npos) {
      return refuse("a priority channel is one frequency, not a range");
    }
    for (std::size_t i = 0; i < khz.size(); ++i) {
      if (tuned_ten_hz(khz[i]) == tuned_ten_hz(low)) {
        return refuse("the channel of line " + std::to_string(numbers[i]) + " again");
      }
    }
    if (khz.size() == kMostPriorityChannels) {
      return refuse("more than " + std::to_string(kMostPriorityChannels) + " priority channels");
    }
    khz.push_back(low);
    numbers.push_back(number);
    return true;
  });
  if (!fault.empty()) khz.clear();
  return fault;
}

}  // namespace korvel
