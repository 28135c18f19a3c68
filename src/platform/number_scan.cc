#include "platform/number_scan.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace korvel {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

/// The plain decimals a scan step reads (a frequency, an S-meter reading),
/// without building strings: digits below 2^53 and at most 22 after the point
/// are exact doubles, so one division rounds as the general path does.
bool scan_plain(std::string_view text, std::size_t i, bool negative, double& value) {
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  std::uint64_t digits = 0;
  int after_point = -1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      digits = digits * 10 + static_cast<unsigned>(c - '0');
      if (digits >= kExact) return false;
      if (after_point >= 0 && ++after_point > 22) return false;
    } else if (c == '.' && after_point < 0) {
      after_point = 0;
    } else {
      break;
    }
  }
  if (i < text.size() && is_exponent_letter(text[i])) return false;
  const double v = static_cast<double>(digits) / kTens[after_point < 0 ? 0 : after_point];
  value = v == 0 || !negative ? v : -v;
  return true;
}

}  // namespace

bool scan_number(std::string_view text, double& value) {
  value = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (scan_plain(text, i, negative, value)) return true;

  std::string int_digits, frac_digits;
  bool point = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (is_digit(c)) {
      (point ? frac_digits : int_digits) += c;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (int_digits.empty() && frac_digits.empty()) return true;

  // Exponent: E or D, optional sign, digits; saturated so that a long run of
  // digits cannot overflow the counter (anything that large is out of range anyway).
  long exponent = 0;
  if (i < n && is_exponent_letter(text[i])) {
    std::size_t j = i + 1;
    bool exp_negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) exp_negative = text[j++] == '-';
    for (; j < n && is_digit(text[j]); ++j)
      exponent = std::min(exponent * 10 + (text[j] - '0'), 100000L);
    if (exp_negative) exponent = -exponent;
  }

  // The magnitude's decimal order, to tell an overflow from an underflow.
  std::size_t lead = int_digits.find_first_not_of('0');
  long order;
  if (lead != std::string::npos) {
    order = static_cast<long>(int_digits.size() - lead) - 1;
  } else {
    std::size_t frac_lead = frac_digits.find_first_not_of('0');
    if (frac_lead == std::string::npos) return true;  // all zeros: 0, never -0
    order = -static_cast<long>(frac_lead) - 1;
  }
  if (order + exponent > 400) return false;
  if (order + exponent < -400) return true;

  std::string normal =
      (int_digits.empty() ? "0" : int_digits) + "." + frac_digits + "e" + std::to_string(exponent);
  double v = 0;
  auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    if (order + exponent > 0) return false;
    v = 0;
  }
  if (v == 0) return true;
  value = negative ? -v : v;
  return true;
}

}  // namespace korvel
