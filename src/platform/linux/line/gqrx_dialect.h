// gqrx's remote control, which answers each command with one line: a value,
// or RPRT 0 / RPRT 1 for a command that sets something.
//
//   frame              command
//   set frequency      F <Hz>
//   mode               M FM 10000, M FM 5000 (gqrx has no FMN), M USB 0, M LSB 0
//   squelch query      l STRENGTH, l SQL (open when the strength is above the squelch level)
//   S-meter query      l STRENGTH (dBFS, -100..0)
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/linux/line/dialect.h"

namespace korvel {

class GqrxDialect : public TableDialect<GqrxDialect> {
 public:
  std::string_view name() const override { return "gqrx"; }
  std::optional<ServerAnswer> read_line(std::string_view line) override;

  static std::span<const CommandRow<GqrxDialect>> commands();
};

}  // namespace korvel
