/*
 * Builds the bytes of the CAT commands and returns them as strings, leaving the write to the
 * caller. The fixed commands and the mode command only form bytes, while frequency_command also
 * installs its error handler, which must be in force before the caller writes.
 */
#include "radio/cat.h"

#include "cat/cat_frame.h"
#include "control/error_handlers.h"
#include "platform/numbers.h"

namespace korvel {
std::string cat_on_command() {
  return plain_frame(kOpCatOn);
}
std::string command_8e() {
  return plain_frame(kOp8E);
}
std::string squelch_query() {
  return plain_frame(kOpSquelchQuery);
}
std::string smeter_query() {
  return plain_frame(kOpSmeterQuery);
}
std::string cat_off_command() {
  return plain_frame(kOpCatOff);
}

std::string mode_command(const std::string& mode_text) {
  if (!scan_mode(mode_text)) return "";
  for (const CatMode& m : kCatModes) {
    if (mode_text == m.name) return chr(m.p1) + std::string(3, ' ') + chr(kOpMode);
  }
  return "";
}

std::string frequency_parameters(const std::string& frequency_text) {
  // Below 100 MHz the digits resolve 10 Hz; from 1000 MHz on the radio takes
  // C in the first nibble for the dropped thousands.
  const double khz = text_number(frequency_text);
  const bool short_form = khz < 100000.0;
  const bool long_form = khz >= 1000000.0;

  std::string digits;
  for (char c : frequency_text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (short_form) digits = "0" + digits;
  if (long_form) digits = "0" + (digits.size() > 2 ? digits.substr(2) : std::string());
  // Eight padding zeros guarantee four full pairs even for text without digits; digits past the
  // eighth are ignored.
  digits += "00000000";

  std::string parameters;
  for (std::size_t pair = 0; pair < 4; ++pair) {
    int byte = (digits[2 * pair] - '0') * 16 + (digits[2 * pair + 1] - '0');
    // 192 is 0xC0: 1296100 became 096100, so its first pair 09 is sent as C9, followed by 61 00
    // 00.
    if (pair == 0 && long_form) byte += 192;
    parameters += chr(byte);
  }
  return parameters;
}

std::string frequency_command(const std::string& frequency_text) {
  install_frequency_command_handler();
  return frequency_parameters(frequency_text) + chr(kOpSetFrequency);
}

}  // namespace korvel
