/*
 * Decides whether a run ends before the program proper begins. A lone --help, -h or --version is
 * answered on `out` with status 0. For other command lines the settings are loaded and checked,
 * and a problem goes to `err` with status 1; an empty optional tells the caller to go on.
 */
#include "program/host_command.h"

#include <string>
#include <string_view>

#include "platform/linux/host/setting_help.h"
#include "platform/linux/host/setting_table.h"
#include "platform/linux/host/settings.h"

namespace korvel {

const char* usage_text() {
  // Built on the first call and kept for the life of the process, so the returned pointer stays
  // valid.
  static const std::string text =
      R"(Usage: korvel /1          scan a range typed in the setup dialog, radio on COM1
       korvel /2          the same with the radio on COM2
       korvel FILE/1      scan the frequencies listed in the scan file FILE
       korvel '?'         five pages of help (quoted: a bare ? is a shell glob)
       korvel --version   print the version

Keys during the scan: ESC quit, PgUp/PgDn flip the results pages, s text table,
w comma-delimited file, f FT7361 control file, y scan file, p print; with the
settings below, l lock out the latest hit, n end a hold.

)" + settings_help_block(setting_table()) +
      R"(
More: man korvel; korvel '?' shows the scan file format.
)";
  return text.c_str();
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
  // Each later check runs only while `problem` is empty, so the first fault found is the one
  // printed.
  std::string problem = load_settings();
  if (problem.empty()) problem = reconnect_problem();
  if (problem.empty()) problem = hold_problem();
  if (problem.empty()) problem = hold_max_problem();
  if (problem.empty()) problem = priority_every_problem();
  if (!problem.empty()) {
    std::fprintf(err, "%s\n", problem.c_str());
    return 1;
  }
  return std::nullopt;
}

}  // namespace korvel
