// The kinds of line a com1 / com2 value can name, one row each: its scheme,
// its default port and the factory that opens it. Parsing a value
// (line_setting.*) and opening it (line_open.*) both go through this table, so
// a new kind is one row here (and a new radio server's protocol one row and
// its dialect file, see dialect.h).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/linux/line/line.h"

namespace korvel {

struct LineRequest;

/// Opens the line a request names: 0, or the error code the screen shows.
using LineFactory = int (*)(const LineRequest&, std::unique_ptr<Line>&);

struct LineKind {
  std::string_view scheme;   ///< "tcp" for tcp:HOST:PORT; "" for a device path
  int default_port;          ///< 0: the port must be given
  std::string_view example;  ///< shown with a value that cannot work
  LineFactory open;
};

/// Every kind, the device path first.
std::span<const LineKind> line_kinds();
/// The kind of a scheme ("" for a device path); null for none.
const LineKind* line_kind_named(std::string_view scheme);
/// "a device path, tcp:HOST:PORT, rigctld:HOST[:PORT] or gqrx:HOST[:PORT]".
std::string line_kind_forms();

}  // namespace korvel
