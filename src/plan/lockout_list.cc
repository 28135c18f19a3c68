#include "plan/lockout_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
    const std::string where = "line " + std::to_string(number) + ": ";
    std::string fault;
    // A range's dash comes after its first number (MHz are never negative).
    const std::size_t dash = line.find('-', 1);
    float low = 0;
    float high = 0;
    if (dash == std::string_view::npos) {
      if (!read_mhz(line, low, fault)) return where + fault;
      high = low;
    } else {
      if (!read_mhz(line.substr(0, dash), low, fault) ||
          !read_mhz(line.substr(dash + 1), high, fault)) {
        return where + fault;
      }
      if (high < low) return where + "the range " + std::string(line) + " ends below its start";
    }
    insert({tuned_ten_hz(low), tuned_ten_hz(high)});
  }
  return "";
}

void LockoutList::insert(Range r) {
  const auto at = std::upper_bound(ranges_.begin(), ranges_.end(), r.low,
                                   [](int64_t v, const Range& x) { return v < x.low; });
  ranges_.insert(at, r);
  widest_ = std::max(widest_, r.high - r.low);
}

bool LockoutList::covers(float khz) const {
  const int64_t f = tuned_ten_hz(khz);
  // Only ranges starting within the widest width below f can reach it.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), f,
                             [](int64_t v, const Range& x) { return v < x.low; });
  while (it != ranges_.begin()) {
    --it;
    if (it->high >= f) return true;
    if (f - it->low > widest_) return false;
  }
  return false;
}

bool LockoutList::add(float khz) {
  if (covers(khz)) return false;
  const int64_t f = tuned_ten_hz(khz);
  insert({f, f});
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
