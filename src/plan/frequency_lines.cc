#include "plan/frequency_lines.h"

#include <cmath>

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

/// One line without its comment, trimmed and not empty: its entry, or why not.
bool read_entry(std::string_view line, FrequencyLine& entry, std::string& fault) {
  // A range's dash comes after its first number (MHz are never negative).
  const std::size_t dash = line.find('-', 1);
  if (dash == std::string_view::npos) {
    if (!read_mhz(line, entry.low_khz, fault)) return false;
    entry.high_khz = entry.low_khz;
    return true;
  }
  entry.range = true;
  if (!read_mhz(line.substr(0, dash), entry.low_khz, fault) ||
      !read_mhz(line.substr(dash + 1), entry.high_khz, fault)) {
    return false;
  }
  if (entry.high_khz < entry.low_khz) {
    fault = "the range " + std::string(line) + " ends below its start";
    return false;
  }
  return true;
}

}  // namespace

std::string read_frequency_lines(std::string_view text, std::vector<FrequencyLine>& out,
                                 int* fault_line) {
  if (fault_line != nullptr) *fault_line = 0;
  // Editors on some systems begin a UTF-8 file with a byte-order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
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
    FrequencyLine entry;
    entry.number = number;
    std::string fault;
    if (read_entry(line, entry, fault)) {
      out.push_back(entry);
    } else if (first_fault.empty()) {
      // A bad line is named (the first one), and the good lines around it still count.
      first_fault = "line " + std::to_string(number) + ": " + fault;
      if (fault_line != nullptr) *fault_line = number;
    }
  }
  return first_fault;
}

}  // namespace korvel
