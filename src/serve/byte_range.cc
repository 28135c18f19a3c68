/*
 * Turns the text of a Range header and a file size into a whole, part or unsatisfiable answer. The
 * header is split at '=' and then at '-', with blanks trimmed around each piece, and the numbers
 * are read by a parser that saturates instead of overflowing. Syntax is settled before the size is
 * looked at, so a malformed range gives the whole file even where its numbers lie past the end.
 */
#include "serve/byte_range.h"

#include <cctype>
#include <limits>
#include <optional>

namespace korvel {
namespace {

constexpr uint64_t kHuge = std::numeric_limits<uint64_t>::max();

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// Digits only, at least one; a number past 64 bits reads as the largest one.
std::optional<uint64_t> digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // The test runs before the multiplication, so n * 10 + d cannot wrap. Once n is kHuge it stays
    // there, though later characters must still be digits.
    n = n > (kHuge - d) / 10 ? kHuge : n * 10 + d;
  }
  return n;
}

bool unit_is_bytes(std::string_view unit) {
  constexpr std::string_view bytes = "bytes";
  if (unit.size() != bytes.size()) return false;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(unit[i])) != bytes[i]) return false;
  }
  return true;
}

}  // namespace

ByteRange byte_range(std::string_view header, uint64_t size) {
  const ByteRange whole;
  const ByteRange unsatisfiable{ByteRange::Answer::unsatisfiable};
  const std::size_t equals = header.find('=');
  if (equals == std::string_view::npos || !unit_is_bytes(trimmed(header.substr(0, equals)))) {
    return whole;  // no range, or a unit this server does not know: ignored
  }
  const std::string_view ranges = trimmed(header.substr(equals + 1));
  if (ranges.find(',') != std::string_view::npos) return whole;
  const std::size_t dash = ranges.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view from = trimmed(ranges.substr(0, dash));
  const std::string_view to = trimmed(ranges.substr(dash + 1));
  if (from.empty()) {
    // "-N": the last N bytes.
    const auto n = digits(to);
    if (!n) return whole;
    // Tested first because a part must hold at least one byte.
    if (*n == 0 || size == 0) return unsatisfiable;
    const uint64_t length = *n < size ? *n : size;
    return {ByteRange::Answer::part, size - length, length};
  }
  const auto first = digits(from);
  // An open end such as "500-" reads as kHuge, which the clamp below cuts to the last byte.
  const auto last = to.empty() ? std::optional<uint64_t>(kHuge) : digits(to);
  if (!first || !last || *last < *first) return whole;  // not a range: ignored
  if (*first >= size) return unsatisfiable;
  // Here size is at least 1, so size - 1 cannot wrap. For "900-5000" of 1000, end is 999 and the
  // length 100.
  const uint64_t end = *last < size - 1 ? *last : size - 1;
  return {ByteRange::Answer::part, *first, end - *first + 1};
}

}  // namespace korvel
