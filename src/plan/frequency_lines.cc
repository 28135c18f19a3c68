#include "plan/frequency_lines.h"

#include <cmath>
#include <optional>

#include "base/parse_number.h"
#include "base/trim.h"

namespace korvel {
namespace {

constexpr std::string_view kWhite = " \t";
/// The band the FT-736R tunes, as the scan-file loader takes it.
constexpr float kLowestMhz = 50;
constexpr float kHighestMhz = 1300;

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

void for_each_entry_line(std::string_view text,
                         const std::function<bool(int number, std::string_view line)>& entry) {
  // Editors on some systems begin a UTF-8 file with a byte-order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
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
    line = trim(line.substr(0, line.find('#')), kWhite);
    if (!line.empty() && !entry(number, line)) return;
  }
}

bool read_frequency_span(std::string_view text, float& low_khz, float& high_khz,
                         std::string& fault) {
  // A range's dash comes after its first number (MHz are never negative).
  const std::size_t dash = text.find('-', 1);
  if (dash == std::string_view::npos) {
    if (!read_mhz(text, low_khz, fault)) return false;
    high_khz = low_khz;
    return true;
  }
  if (!read_mhz(text.substr(0, dash), low_khz, fault) ||
      !read_mhz(text.substr(dash + 1), high_khz, fault)) {
    return false;
  }
  if (high_khz < low_khz) {
    fault = "the range " + std::string(trim(text, kWhite)) + " ends below its start";
    return false;
  }
  return true;
}

}  // namespace korvel
