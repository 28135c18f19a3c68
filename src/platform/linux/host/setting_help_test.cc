// The settings block of --help from small tables, where the layout shows.
#include "platform/linux/host/setting_help.h"

#include <gtest/gtest.h>

#include <string>

#include "base/lines.h"

namespace korvel {
namespace {

// Stops without a newline because the sentence about ~/ goes on along the same line when a row
// takes a path. The breaks are those of wrapping at 80 columns.
constexpr std::string_view kIntro =
    "Settings: the environment variable, else \"key = value\" in the file\n"
    "$XDG_CONFIG_HOME/korvel/korvel.conf (default ~/.config/korvel/korvel.conf). The\n"
    "value off is as if unset: KORVEL_JOURNAL=off runs without the file's journal (a\n"
    "file named off is ./off).";

// The longest key has 9 characters and the longest variable 16, so the text starts after 2 + 9 + 2
// + 16 + 2 = 31 columns, within the limit of 40, and has 49 left. The first line of lpt1 fills all
// 49, and the intro's line ending in "lpt1" is exactly 80 long, so a break one column early or
// late shows.
TEST(SettingHelp, OneEntryARowInColumnsWrappedUnderTheText) {
  constexpr SettingRow kRows[] = {
      {.key = "lpt1",
       .help = "the printer",
       .values = "a device or a file (appended to), or `|command` to pipe each printout to",
       .default_text = "`/dev/lp0`",
       .path = SettingPath::unless_command},
      {.key = "reconnect", .help = "redial", .values = "seconds", .default_text = "`0`"},
      {.key = "journal",
       .help = "a journal",
       .values = "a file",
       .default_text = "none",
       .path = SettingPath::yes},
  };
  EXPECT_EQ(settings_help_block(kRows),
            std::string(kIntro) +
                " In the file a leading ~/ is the home directory in lpt1\n"
                "(not a |command) and journal.\n"
                "  lpt1       KORVEL_LPT1       the printer: a device or a file (appended to), or\n"
                "                               |command to pipe each printout to; default\n"
                "                               /dev/lp0\n"
                "  reconnect  KORVEL_RECONNECT  redial: seconds; default 0\n"
                "  journal    KORVEL_JOURNAL    a journal: a file; default none\n");
}

// The row leaves path out and so is not listed as a path; with no such key the whole sentence
// goes, not just its list.
TEST(SettingHelp, WithoutAPathRowTheHomeIsNotMentioned) {
  constexpr SettingRow kRows[] = {
      {.key = "hold", .help = "a delay", .values = "seconds", .default_text = "none"},
  };
  EXPECT_EQ(settings_help_block(kRows),
            std::string(kIntro) +
                "\n"
                "  hold  KORVEL_HOLD  a delay: seconds; default none\n");
}

// Here the indent would be 2 + 25 + 2 + 32 + 2 = 63, over 40, so the text moves below at an indent
// of 6. One long key decides this for the whole block: hold gets its text below too, and its
// variable still lines up with the one above.
TEST(SettingHelp, KeysTooLongForAColumnPutTheTextUnderThem) {
  constexpr SettingRow kRows[] = {
      {.key = "a_rather_long_setting_key",
       .help = "what it does, in words enough to need a second line under the key",
       .values = "mqtt://[USER[:PASSWORD]@]HOST[:PORT][/PREFIX]",
       .default_text = "none"},
      {.key = "hold", .help = "a delay", .values = "seconds", .default_text = "none"},
  };
  const std::string block = settings_help_block(kRows);
  // The newline in the search ties it to the start of a line, and the 1 added leaves that newline
  // out of the comparison.
  EXPECT_EQ(block.substr(block.find("\n  a_rather") + 1),
            "  a_rather_long_setting_key  KORVEL_A_RATHER_LONG_SETTING_KEY\n"
            "      what it does, in words enough to need a second line under the key:\n"
            "      mqtt://[USER[:PASSWORD]@]HOST[:PORT][/PREFIX]; default none\n"
            "  hold                       KORVEL_HOLD\n"
            "      a delay: seconds; default none\n");
  // Covers the intro as well, which the comparison above leaves out.
  for (const std::string& line : split_lines(block)) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace korvel
