// What a kind of line's factory is handed (line_kinds.h): the port, its
// setting's value and the address it names. Apart from line_open.h, so that
// the factories' headers need not include the table that lists them.
#pragma once

#include <string>

#include "platform/linux/line/line_setting.h"

namespace korvel {

/// What a kind's factory gets: the port, its setting's value and what it names.
struct LineRequest {
  int port = 0;
  std::string value;
  LineAddress address;

  /// "korvel: COM1 (KORVEL_COM1=rigctld:shack): " ahead of a note's reason.
  std::string note_head() const;
};

/// Connects to the request's host and port: the socket, or -1 after a host note.
int connect_server(const LineRequest& request);

}  // namespace korvel
