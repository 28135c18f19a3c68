#include "plan/lockout_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "base/parse_number.h"
#include "base/trim.h"
#include "platform/numbers.h"
#include "radio/cat.h"

namespace korvel {
namespace {

constexpr std::string_view kWhite = " \t";
/// The band the FT-736R tunes, as the scan-file loader takes it.
constexpr float kLowestMhz = 50;
constexpr float kHighestMhz = 1300;
constexpr int64_t kGigaHertzTenHz = 120000000;  ///< the 1200 MHz the long form drops

/// A frequency field in MHz: a plain decimal number in the radio's band, as a
/// scan file gives it; the kHz as the loader makes them.
bool read_mhz(std::string_view text, float& khz, std::string& fault) {
  text = trim(text, kWhite);
  const std::optional<float> mhz = parse_number<float>(text);
  if (!mhz || !std::isfinite(*mhz)) {
    fault = "\"" + std::string(text) + "\" is not a frequency in MHz";
    return false;
  }
  if (*mhz < kLowestMhz || *mhz > kHighestMhz) {
    fault = "\"" + std::string(text) + "\" is outside 50 to 1300 MHz";
    return false;
  }
  khz = *mhz * 1000.0f;
  return true;
}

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
  // Editors on some systems begin a UTF-8 file with a byte-order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Entries are gathered first and sorted once: a file in any order reads in n log n.
  const std::size_t sorted = ranges_.size();
  std::string first_fault;
  int number = 0;
  while (!text.empty()) {
    // CR LF, CR or LF ends a line.
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
      text.remove_prefix(end + (crlf ? 2 : 1));
    }
    ++number;
    line = line.substr(0, line.find('#'));
    line = trim(line, kWhite);
    if (line.empty()) continue;
    // A bad line is named (the first one), and the good lines around it still count.
    const auto bad = [&](const std::string& fault) {
      if (first_fault.empty()) first_fault = "line " + std::to_string(number) + ": " + fault;
    };
    std::string fault;
    // A range's dash comes after its first number (MHz are never negative).
    const std::size_t dash = line.find('-', 1);
    float low = 0;
    float high = 0;
    if (dash == std::string_view::npos) {
      if (!read_mhz(line, low, fault)) {
        bad(fault);
        continue;
      }
      high = low;
    } else {
      if (!read_mhz(line.substr(0, dash), low, fault) ||
          !read_mhz(line.substr(dash + 1), high, fault)) {
        bad(fault);
        continue;
      }
      if (high < low) {
        bad("the range " + std::string(line) + " ends below its start");
        continue;
      }
    }
    // The number text behind the tuning is the cost of a line: one for a single frequency.
    const int64_t tuned_low = tuned_ten_hz(low);
    ranges_.push_back({tuned_low, high == low ? tuned_low : tuned_ten_hz(high)});
  }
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
