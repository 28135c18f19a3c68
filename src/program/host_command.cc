#include "program/host_command.h"

#include <string>
#include <string_view>

#include "platform/linux/host/settings.h"

namespace korvel {

const char* usage_text() {
  return R"(Usage: korvel /1          scan a range typed in the setup dialog, radio on COM1
       korvel /2          the same with the radio on COM2
       korvel FILE/1      scan the frequencies listed in the scan file FILE
       korvel '?'         five pages of help (quoted: a bare ? is a shell glob)
       korvel --version   print the version

Keys during the scan: ESC quit, PgUp/PgDn flip the results pages, s text table,
w comma-delimited file, f FT7361 control file, y scan file, p print; with the
settings below, l lock out the latest hit, n end a hold.

Settings: the environment variable, else "key = value" in the file
$XDG_CONFIG_HOME/korvel/korvel.conf (default ~/.config/korvel/korvel.conf).
  com1     KORVEL_COM1     line of /1: a serial      default /dev/ttyS0
                           device, tcp:HOST:PORT, rigctld:HOST or gqrx:HOST
  com2     KORVEL_COM2     line of /2, the same      default /dev/ttyS1
  lpt1     KORVEL_LPT1     printer device or file,   default |lp when lp exists,
                           or |command to pipe to            else /dev/lp0
  journal  KORVEL_JOURNAL  journal file of the scan  default none
  reconnect  KORVEL_RECONNECT                        default 0: never
                           seconds to dial a tcp:, rigctld: or gqrx: line again
  lockout  KORVEL_LOCKOUT  lockout file: MHz or      default none
                           LOW-HIGH a line, skipped; key l locks out a hit
  hold     KORVEL_HOLD     stay on an open squelch   default none
                           until closed 0.1..60 s; key n moves on
  mqtt     KORVEL_MQTT     broker every record is    default none
                           published to: mqtt://[USER[:PW]@]HOST[:PORT][/PREFIX]
  station  KORVEL_STATION  the station's name in     default the host name
                           topics and records

More: man korvel; korvel '?' shows the scan file format.
)";
}

std::optional<int> answer_host_command(int argc, const char* const* argv, std::FILE* out,
                                       std::FILE* err) {
  if (argc == 2) {
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage_text(), out);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("korvel " KORVEL_VERSION "\n", out);
      return 0;
    }
  }
  std::string problem = load_settings();
  if (problem.empty()) problem = reconnect_problem();
  if (problem.empty()) problem = hold_problem();
  if (!problem.empty()) {
    std::fprintf(err, "%s\n", problem.c_str());
    return 1;
  }
  return std::nullopt;
}

}  // namespace korvel
