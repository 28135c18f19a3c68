// Both forms take the digits of the frequency's number text by position, so a
// fraction of a kHz beyond the third decimal of a MHz is cut, never rounded.
#include "log/freq_text.h"

#include <string>

#include "platform/numbers.h"

namespace korvel {

namespace {

/// The number text without its sign place, with six zeros behind so that every
/// position taken below exists: 145010 gives 145010000000.
std::string frequency_digits(float frequency) {
  return number_text(frequency).substr(1) + "000000";
}

/// `len` characters of `d` from position `pos`, counting from 1.
std::string mid(const std::string& d, std::size_t pos, std::size_t len) {
  return d.substr(pos - 1, len);
}

/// Below 100 MHz: a leading "0" keeps three digits before the point.
std::string under_100_mhz(const std::string& d) {
  return "0" + mid(d, 1, 2) + "." + mid(d, 3, 3);
}

/// 100 MHz up to below 1000 MHz.
std::string three_mhz_digits(const std::string& d) {
  return mid(d, 1, 3) + "." + mid(d, 4, 3);
}

}  // namespace

std::string freq_screen_text(float& frequency) {
  const std::string d = frequency_digits(frequency);
  if (frequency < 100000) return under_100_mhz(d);
  // "C" stands in for the thousands and hundreds so the field stays seven wide.
  if (frequency >= 1000000) return "C" + mid(d, 3, 2) + "." + mid(d, 5, 3);
  return three_mhz_digits(d);
}

std::string freq_file_text(float& frequency) {
  const std::string d = frequency_digits(frequency);
  if (frequency < 100000) return under_100_mhz(d);
  if (frequency >= 1000000) return mid(d, 1, 4) + "." + mid(d, 5, 3);
  return three_mhz_digits(d);
}

}  // namespace korvel
