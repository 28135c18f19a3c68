#include "platform/numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/errors.h"
#include "platform/number_scan.h"

namespace korvel {
namespace {

constexpr int kSingleDigits = 7;

std::string sign_place(bool negative) {
  return negative ? "-" : " ";
}

/// The unsigned form of a single's magnitude, BASIC style: 7 significant digits
/// (halves rounded away from zero on the exact binary value), plain while the
/// plain form needs no more than 7 digits, exponent form otherwise.
std::string magnitude_text(double m) {
  if (m == 0) return "0";
  if (std::isnan(m)) return "NaN";
  if (std::isinf(m)) return "Inf";
  // A whole number of at most 7 digits is its digits: the common case, without the long expansion.
  if (m < 1e7 && m == std::floor(m)) {
    char whole[16];
    const auto done = std::to_chars(whole, whole + sizeof whole, static_cast<long>(m));
    return std::string(whole, done.ptr);
  }
  // 120 digits after the point hold every float's exact decimal expansion.
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.120e", m);
  std::string all(buf);
  std::size_t e_at = all.find('e');
  int exp10 = std::atoi(all.c_str() + e_at + 1);
  std::string digits;
  for (std::size_t i = 0; i < e_at; ++i)
    if (all[i] != '.') digits += all[i];

  std::string sig = digits.substr(0, kSingleDigits);
  if (digits[kSingleDigits] >= '5') {
    int i = kSingleDigits - 1;
    while (i >= 0 && sig[i] == '9') sig[i--] = '0';
    if (i < 0) {
      sig.insert(sig.begin(), '1');
      sig.pop_back();
      ++exp10;
    } else {
      ++sig[i];
    }
  }
  while (sig.size() > 1 && sig.back() == '0') sig.pop_back();
  const int nd = static_cast<int>(sig.size());
  const int point = exp10 + 1;  // digits before the decimal point

  if (point > kSingleDigits || (point <= 0 && nd - point > kSingleDigits)) {
    std::string out(1, sig[0]);
    if (nd > 1) out += "." + sig.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    return out + e;
  }
  if (point <= 0) return "." + std::string(-point, '0') + sig;
  if (nd <= point) return sig + std::string(point - nd, '0');
  return sig.substr(0, point) + "." + sig.substr(point);
}

/// Nearest integer, halves to the even neighbour.
double round_half_even(double v) {
  double r = std::floor(v);
  double diff = v - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
  return r;
}

bool fits_int16(double r) {
  return r >= -32768.0 && r <= 32767.0;
}

}  // namespace

std::string number_text(float v) {
  return sign_place(v < 0) + magnitude_text(std::fabs(static_cast<double>(v)));
}
std::string number_text(int16_t v) {
  return number_text(static_cast<int32_t>(v));
}
std::string number_text(int32_t v) {
  int64_t m = v;
  return sign_place(m < 0) + std::to_string(m < 0 ? -m : m);
}

std::string console_number(float v) {
  return number_text(v) + " ";
}
std::string console_number(int16_t v) {
  return number_text(v) + " ";
}
std::string console_number(int32_t v) {
  return number_text(v) + " ";
}

namespace {
std::string drop_sign_blank(std::string text) {
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}
}  // namespace

std::string write_form(float v) {
  return drop_sign_blank(number_text(v));
}
std::string write_form(int16_t v) {
  return drop_sign_blank(number_text(v));
}
std::string write_form(int32_t v) {
  return drop_sign_blank(number_text(v));
}

double text_number(std::string_view text) {
  double v;
  if (!scan_number(text, v)) {
    raise_error(kOverflow);
    return 0;
  }
  return v;
}

double floor_of(double v) {
  return std::floor(v);
}

int index_round(double v) {
  int16_t r = 0;
  store_integer(r, v);
  return r;
}

bool store_single(float& target, double v) {
  // A double rounds to a finite single below FLT_MAX plus half its last step.
  constexpr double kLimit = static_cast<double>(FLT_MAX) + 0x1p103;
  if (std::isnan(v) || std::fabs(v) >= kLimit) {
    raise_error(kOverflow);
    return false;
  }
  target = static_cast<float>(v);
  return true;
}

bool store_integer(int16_t& target, double v) {
  double r = round_half_even(v);
  if (std::isnan(v) || !fits_int16(r)) {
    raise_error(kOverflow);
    return false;
  }
  target = static_cast<int16_t>(r);
  return true;
}

int char_code(std::string_view text) {
  if (text.empty()) {
    raise_error(kIllegalFunctionCall);
    return 0;
  }
  return static_cast<unsigned char>(text[0]);
}

std::string chr(int code) {
  if (code < 0 || code > 255) {
    raise_error(kIllegalFunctionCall);
    return "";
  }
  return std::string(1, static_cast<char>(code));
}

std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace korvel
