/*
 * Converts between the radio's frames and the text of a server's answers; input that does not fit
 * comes back as nullopt.
 */
#include "platform/linux/line/dialect.h"

#include <algorithm>
#include <cmath>

#include "base/parse_number.h"
#include "cat/smeter_curve.h"

namespace korvel {

std::optional<std::int64_t> frame_hz(std::string_view frame) {
  return decode_frequency(frame.substr(0, 4));
}

// The frame must not be empty, since its first byte is read unchecked.
std::optional<std::string> frame_mode(std::string_view frame) {
  std::optional<std::string> mode = decode_mode(static_cast<std::uint8_t>(frame[0]));
  if (!mode || !scan_mode(*mode)) return std::nullopt;  // the program never sends the others
  return mode;
}

std::optional<double> answer_number(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  const std::optional<double> v = parse_number<double>(s);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<bool> report_ok(std::string_view line) {
  if (line.rfind("RPRT ", 0) != 0) return std::nullopt;
  // An unreadable number compares unequal to 0.0, so "RPRT x" counts as a failure, not as some
  // other line.
  return answer_number(line.substr(5)) == 0.0;
}

std::string squelch_reply(bool open) {
  return radio_reply(open ? kReplySquelchOpen : kReplySquelchClosed);
}

std::string radio_reply(std::uint8_t byte) {
  return std::string(kFrameBytes, static_cast<char>(byte));
}

// top must differ from floor, the divisor being their distance. With floor -100 and top 0, -25
// gives 75 percent, and 10 is clamped from 110 to 100.
std::uint8_t smeter_byte_on_scale(double value, double floor, double top) {
  const double percent = std::clamp((value - floor) * 100.0 / (top - floor), 0.0, 100.0);
  return smeter_byte_nearest(percent);
}

}  // namespace korvel
