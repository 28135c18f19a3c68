/*
 * Holds the fixed table of line kinds and answers lookups from it, by scheme or as text for a
 * message. The pointers and spans handed out refer to the static table, so they stay valid for the
 * whole run.
 */
#include "platform/linux/line/line_kinds.h"

#include "platform/linux/line/gqrx_dialect.h"
#include "platform/linux/line/rigctld_dialect.h"
#include "platform/linux/line/tcp_line.h"
#include "platform/linux/line/translating_line.h"
#include "platform/linux/line/tty_line.h"

namespace korvel {
namespace {

constexpr LineKind kKinds[] = {
    {"", 0, "/dev/ttyUSB0", open_tty_line},
    {"tcp", 0, "tcp:shack-pi:3001", open_tcp_line},
    {"rigctld", 4532, "rigctld:localhost or rigctld:shack-pi:4532",
     open_dialect_line<RigctldDialect>},
    {"gqrx", 7356, "gqrx:localhost or gqrx:localhost:7356", open_dialect_line<GqrxDialect>},
};

std::string form(const LineKind& k) {
  if (k.scheme.empty()) return "a device path";
  // A default port makes the port optional: rigctld has 4532 and shows [:PORT], while tcp has 0
  // and must be given one.
  return std::string(k.scheme) + (k.default_port ? ":HOST[:PORT]" : ":HOST:PORT");
}

}  // namespace

std::span<const LineKind> line_kinds() {
  return kKinds;
}

const LineKind* line_kind_named(std::string_view scheme) {
  for (const LineKind& k : kKinds) {
    if (k.scheme == scheme) return &k;
  }
  return nullptr;
}

std::string line_kind_forms() {
  std::string text;
  const std::span<const LineKind> kinds = line_kinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // The last separator differs: four rows are joined by two commas and then " or ".
    if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
    text += form(kinds[i]);
  }
  return text;
}

}  // namespace korvel
