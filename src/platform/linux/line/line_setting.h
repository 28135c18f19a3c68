// What a value of the com1 / com2 setting points at, read by the kinds of
// line (line_kinds.*):
//
//   /dev/ttyUSB0 (any path)      a tty on this machine
//   tcp:HOST:PORT                a raw byte stream (a serial server such as ser2net)
//   rigctld:HOST[:PORT]          Hamlib's rigctld, port 4532 unless given
//   gqrx:HOST[:PORT]             gqrx's remote control, port 7356 unless given
//
// HOST may be a name, an IPv4 address or an IPv6 address in brackets
// ([::1]). A value is a scheme only when letters come before its first colon;
// anything else is a path to a tty.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct LineKind;

struct LineAddress {
  const LineKind* kind = nullptr;
  std::string path;  ///< a device path only
  std::string host;  ///< the others
  int port = 0;
};

struct ParsedLineSetting {
  std::optional<LineAddress> address;
  std::string problem;  ///< why there is none: "tcp: needs HOST:PORT, as in tcp:shack:3001"
};

/// The value of COM1's or COM2's setting (KORVEL_COM1 / KORVEL_COM2), else
/// /dev/ttyS0 / /dev/ttyS1; "" for any other port.
std::string line_setting_value(int port);

ParsedLineSetting parse_line_setting(std::string_view value);

/// "127.0.0.1 port 4532", "[::1] port 3001": the address in a note.
std::string address_text(const LineAddress& a);

}  // namespace korvel
