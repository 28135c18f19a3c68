#include "platform/serial_channel.h"

#include <string>
#include <vector>

#include "base/trim.h"
#include "platform/channels.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "platform/pc.h"

namespace korvel {
namespace {

/// A read gives up when the line has been silent this long.
constexpr double kSilence = 0.5;
/// Clock readings this close to the end of the silence count as its end.
constexpr double kClockSlack = 1e-6;

bool serial_open_now = false;
std::string farewell;

/// The port (1 or 2) of a settings text the machine can honour, else 0: COM1 or
/// COM2 at 4800 baud, no parity, 8 data bits, 2 stop bits, and the CS, DS and
/// CD options only with no time-out (no handshake line is ever tested).
int settings_port(std::string_view settings) {
  std::string s = upper_case(settings);
  if (s.size() < 5 || s.compare(0, 3, "COM") != 0 || s[4] != ':') return 0;
  const int port = s[3] == '1' ? 1 : s[3] == '2' ? 2 : 0;
  if (port == 0) return 0;
  std::vector<std::string> parts;
  std::string rest = s.substr(5);
  for (std::size_t start = 0;;) {
    std::size_t comma = rest.find(',', start);
    parts.emplace_back(trim(std::string_view(rest).substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 4 || parts[0] != "4800" || parts[1] != "N" || parts[2] != "8" ||
      parts[3] != "2")
    return 0;
  for (std::size_t i = 4; i < parts.size(); ++i) {
    const std::string& opt = parts[i];
    if (opt != "CS" && opt != "DS" && opt != "CD" && opt != "CS0" && opt != "DS0" && opt != "CD0")
      return 0;
  }
  return port;
}

}  // namespace

bool serial_channel_open() {
  return serial_open_now;
}

void close_serial() {
  if (!serial_open_now) return;
  serial_open_now = false;
  set_serial_farewell("");
  machine().serial_close();
}

void forget_serial() {
  serial_open_now = false;
  farewell.clear();
}

void set_serial_farewell(std::string_view bytes) {
  farewell = bytes;
  machine().set_serial_farewell(bytes);
}

void say_serial_farewell() {
  if (!serial_open_now || farewell.empty()) return;
  machine().serial_write(farewell);  // the program is ending anyway: an error changes nothing
  set_serial_farewell("");
}

void open_serial(std::string_view settings) {
  if (channel_open(kSerialChannel)) {
    raise_error(kFileAlreadyOpen);
    return;
  }
  const int port = settings_port(settings);
  if (port == 0) {
    raise_error(kBadFileName);
    return;
  }
  if (int rc = machine().serial_open(port)) {
    check_interrupt();  // a signal that cut the opening short ends the program as a signal
    raise_error(rc);
    return;
  }
  serial_open_now = true;
}

bool serial_line_lost() {
  return serial_open_now && machine().serial_lost();
}

double serial_reconnect_limit() {
  return serial_open_now ? machine().serial_reconnect_seconds() : 0;
}

bool redial_serial() {
  return serial_open_now && machine().serial_redial() == 0;
}

void give_up_serial() {
  if (serial_open_now) machine().serial_give_up();
}

void serial_back() {
  if (serial_open_now) machine().serial_back();
}

void serial_print(std::string_view bytes, bool line_end) {
  if (!serial_open_now) {
    raise_error(kBadFileNameOrNumber);
    return;
  }
  std::string out(bytes);
  if (line_end) out += '\r';
  if (int rc = machine().serial_write(out)) raise_error(rc);
}

int32_t serial_bytes_waiting() {
  if (!serial_open_now) return 0;
  return static_cast<int32_t>(machine().serial_waiting());
}

std::string serial_read(int n) {
  if (!serial_open_now) {
    raise_error(kBadFileNameOrNumber);
    return "";
  }
  std::string got;
  if (n <= 0) return got;
  const std::size_t want = static_cast<std::size_t>(n);
  double last_byte = monotonic_seconds();
  for (;;) {
    std::string more = machine().serial_take(want - got.size());
    if (!more.empty()) {
      got += more;
      last_byte = monotonic_seconds();
    }
    if (got.size() >= want) return got;
    if (!more.empty()) continue;
    const double silent = monotonic_seconds() - last_byte;
    if (silent >= kSilence - kClockSlack) return got;
    // One transfer: no statement boundary, only a wait for the next byte.
    idle(kSilence - silent);
  }
}

}  // namespace korvel
