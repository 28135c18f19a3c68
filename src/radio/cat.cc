#include "radio/cat.h"

#include "control/error_handlers.h"
#include "platform/numbers.h"
#include "platform/serial_channel.h"

namespace korvel {
namespace {

/// Four unused parameters (blanks) and the opcode.
std::string plain_command(int opcode) {
  return std::string(4, ' ') + chr(opcode);
}

}  // namespace

std::string cat_on_command() {
  return plain_command(0x00);
}
std::string command_8e() {
  return plain_command(0x8E);
}
std::string squelch_query() {
  return plain_command(0xE7);
}
std::string smeter_query() {
  return plain_command(0xF7);
}
std::string cat_off_command() {
  return plain_command(0x80);
}

std::string mode_command(const std::string& mode_text) {
  int mode_byte;
  if (mode_text == "FM") {
    mode_byte = 0x08;
  } else if (mode_text == "USB") {
    mode_byte = 0x01;
  } else if (mode_text == "LSB") {
    mode_byte = 0x00;
  } else if (mode_text == "FMN") {
    mode_byte = 0x88;
  } else {
    return "";
  }
  return chr(mode_byte) + std::string(3, ' ') + chr(0x07);
}

std::string frequency_command(const std::string& frequency_text) {
  install_frequency_command_handler();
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
  digits += "00000000";

  std::string command;
  for (int pair = 0; pair < 4; ++pair) {
    int byte = (digits[2 * pair] - '0') * 16 + (digits[2 * pair + 1] - '0');
    if (pair == 0 && long_form) byte += 192;
    command += chr(byte);
  }
  command += chr(0x01);
  return command;
}

void send_cat_on() {
  serial_print(cat_on_command(), false);
  // From now on the radio is switched back whichever way the program ends.
  set_serial_farewell(cat_off_command() + "\r");
}

void send_cat_off() {
  serial_print(cat_off_command(), true);
  set_serial_farewell("");
}

}  // namespace korvel
