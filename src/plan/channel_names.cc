#include "plan/channel_names.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "base/trim.h"
#include "base/utf8.h"
#include "plan/frequency_lines.h"
#include "plan/lockout_list.h"

namespace korvel {
namespace {

/// Why `name` cannot be a name; "" when it can.
std::string name_fault(std::string_view name) {
  if (name.empty()) return "no name after the frequency";
  std::size_t characters = 0;
  for (std::size_t at = 0; at < name.size();) {
    char32_t c = 0;
    const std::size_t n = utf8_sequence(name, at, c);
    if (n == 0) return "the name is not UTF-8";
    // A control character would move the cursor of a terminal or break a record's line.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return "the name holds a control character";
    at += n;
    ++characters;
  }
  if (characters > kLongestChannelName) {
    return "the name is " + std::to_string(characters) + " characters, more than " +
           std::to_string(kLongestChannelName);
  }
  return "";
}

}  // namespace

std::string ChannelNames::parse(std::string_view text) {
  singles_.clear();
  ranges_.clear();
  std::string fault;
  for_each_entry_line(text, [&](int number, std::string_view line) {
    const auto bad = [&](const std::string& why) {
      fault = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (line.size() > kLongestNamesLine) {
      return bad("longer than " + std::to_string(kLongestNamesLine) + " bytes");
    }
    if (size() == kMostChannelNames) {
      return bad("more than " + std::to_string(kMostChannelNames) + " names");
    }
    const std::size_t blank = line.find_first_of(" \t");
    const std::string_view span = line.substr(0, blank);
    const std::string_view name =
        blank == std::string_view::npos ? std::string_view{} : trim(line.substr(blank), " \t");
    float low = 0;
    float high = 0;
    if (std::string why; !read_frequency_span(span, low, high, why)) return bad(why);
    if (std::string why = name_fault(name); !why.empty()) return bad(why);
    const int64_t tuned_low = tuned_ten_hz(low);
    const int64_t tuned_high = high == low ? tuned_low : tuned_ten_hz(high);
    (tuned_low == tuned_high ? singles_ : ranges_)
        .push_back({tuned_low, tuned_high, std::string(name), number, std::string(span)});
    return true;
  });
  if (fault.empty()) fault = repeated_entry();
  if (!fault.empty()) {
    singles_.clear();
    ranges_.clear();
    return fault;
  }
  // The narrowest range holding a frequency is the first found; equals keep the file's order.
  std::sort(ranges_.begin(), ranges_.end(), [](const Entry& a, const Entry& b) {
    return std::pair(a.high - a.low, a.line) < std::pair(b.high - b.low, b.line);
  });
  return "";
}

std::string ChannelNames::repeated_entry() {
  // Sorted by where they lie, then by line: a repeat follows the entry it repeats.
  const auto by_place = [](const Entry& a, const Entry& b) {
    return std::tuple(a.low, a.high, a.line) < std::tuple(b.low, b.high, b.line);
  };
  std::sort(singles_.begin(), singles_.end(), by_place);
  std::sort(ranges_.begin(), ranges_.end(), by_place);
  const Entry* first = nullptr;  // the earliest line that repeats an entry
  const Entry* repeated = nullptr;
  for (const std::vector<Entry>* list : {&singles_, &ranges_}) {
    for (std::size_t i = 1; i < list->size(); ++i) {
      const Entry& a = (*list)[i - 1];
      const Entry& b = (*list)[i];
      if (a.low != b.low || a.high != b.high || (first && first->line <= b.line)) continue;
      first = &b;
      repeated = &a;
    }
  }
  if (!first) return "";
  return "line " + std::to_string(first->line) + ": " + first->typed + " is named on line " +
         std::to_string(repeated->line) + " already";
}

std::string_view ChannelNames::name_of(float khz) const {
  if (singles_.empty() && ranges_.empty()) return {};
  const int64_t f = tuned_ten_hz(khz);
  const auto it = std::lower_bound(singles_.begin(), singles_.end(), f,
                                   [](const Entry& e, int64_t v) { return e.low < v; });
  if (it != singles_.end() && it->low == f) return it->name;
  for (const Entry& r : ranges_) {
    if (r.low <= f && f <= r.high) return r.name;
  }
  return {};
}

}  // namespace korvel
