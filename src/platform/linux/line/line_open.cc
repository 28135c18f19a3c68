/*
 * Reads a port's setting, parses it and hands the resulting request to the factory of its kind,
 * which does the actual opening.
 */
#include "platform/linux/line/line_open.h"

#include "platform/errors.h"
#include "platform/linux/host/host_notes.h"
#include "platform/linux/host/settings.h"
#include "platform/linux/line/line_kinds.h"

namespace korvel {

bool network_line(int port) {
  const ParsedLineSetting parsed = parse_line_setting(line_setting_value(port));
  // The address is tested first because a value that fails to parse has no kind to look at.
  return parsed.address && !parsed.address->kind->scheme.empty();
}

int open_line(int port, std::unique_ptr<Line>& line) {
  // The caller's old line is closed before anything else, so it is gone even when opening fails.
  line.reset();
  LineRequest r{port, line_setting_value(port), {}};
  if (r.value.empty()) return kDeviceUnavailable;
  ParsedLineSetting parsed = parse_line_setting(r.value);
  if (!parsed.address) {
    add_host_note(r.note_head() + parsed.problem);
    return kBadFileName;
  }
  r.address = std::move(*parsed.address);
  return r.address.kind->open(r, line);
}

}  // namespace korvel
