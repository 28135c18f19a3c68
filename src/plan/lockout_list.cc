#include "plan/lockout_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "plan/frequency_lines.h"
#include "platform/numbers.h"
#include "radio/cat.h"

namespace korvel {
namespace {

constexpr int64_t kGigaHertzTenHz = 120000000;  ///< the 1200 MHz the long form drops

}  // namespace

int64_t tuned_ten_hz(float khz) {
  const std::string p = frequency_parameters(number_text(khz));
  int64_t value = 0;
  bool long_form = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    int byte = static_cast<unsigned char>(p[i]);
    if (i == 0 && byte >= 192) {
      byte -= 192;
      long_form = true;
    }
    value = value * 100 + int64_t{byte >> 4} * 10 + int64_t{byte & 15};
  }
  return long_form ? value + kGigaHertzTenHz : value;
}

std::string LockoutList::parse(std::string_view text) {
  // Entries are gathered first and sorted once: a file in any order reads in n log n.
  const std::size_t sorted = ranges_.size();
  std::string first_fault;
  for_each_entry_line(text, [&](int number, std::string_view line) {
    float low = 0;
    float high = 0;
    // A bad line is named (the first one), and the good lines around it still count.
    if (std::string fault; !read_frequency_span(line, low, high, fault)) {
      if (first_fault.empty()) first_fault = "line " + std::to_string(number) + ": " + fault;
      return true;
    }
    // The number text behind the tuning is the cost of a line: one for a single frequency.
    const int64_t tuned_low = tuned_ten_hz(low);
    ranges_.push_back({tuned_low, high == low ? tuned_low : tuned_ten_hz(high)});
    return true;
  });
  normalise(sorted);
  return first_fault;
}

void LockoutList::normalise(std::size_t sorted) {
  const auto by_low = [](const Range& a, const Range& b) { return a.low < b.low; };
  // The ranges before `sorted` are in order already: the new ones join them in one merge.
  const auto tail = ranges_.begin() + static_cast<std::ptrdiff_t>(sorted);
  std::sort(tail, ranges_.end(), by_low);
  std::inplace_merge(ranges_.begin(), tail, ranges_.end(), by_low);
  std::size_t kept = 0;
  for (const Range& r : ranges_) {
    if (kept > 0 && r.low <= ranges_[kept - 1].high) {
      ranges_[kept - 1].high = std::max(ranges_[kept - 1].high, r.high);
    } else {
      ranges_[kept++] = r;
    }
  }
  ranges_.resize(kept);
}

bool LockoutList::covers(float khz) const {
  const int64_t f = tuned_ten_hz(khz);
  // The last range starting at or below f is the only one that can reach it.
  const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), f,
                                   [](int64_t v, const Range& x) { return v < x.low; });
  return it != ranges_.begin() && std::prev(it)->high >= f;
}

bool LockoutList::add(float khz) {
  const int64_t f = tuned_ten_hz(khz);
  const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), f,
                                   [](int64_t v, const Range& x) { return v < x.low; });
  if (it != ranges_.begin() && std::prev(it)->high >= f) return false;
  // Outside every range: the list stays sorted and disjoint.
  ranges_.insert(it, {f, f});
  return true;
}

std::string lockout_line(float khz, const std::string& date_time) {
  const int64_t f = tuned_ten_hz(khz);
  char mhz[32];
  std::snprintf(mhz, sizeof mhz, "%lld.%05lld", static_cast<long long>(f / 100000),
                static_cast<long long>(f % 100000));
  std::string text = mhz;
  // Trailing zeros beyond the kHz go: 145.0125, 145.010.
  while (text.size() > text.find('.') + 4 && text.back() == '0') text.pop_back();
  return text + "  # locked out " + date_time + "\n";
}

}  // namespace korvel
