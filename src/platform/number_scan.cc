#include "platform/number_scan.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace korvel {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool scan_number(std::string_view text, double& value) {
  value = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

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
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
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
