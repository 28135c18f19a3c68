/*
 * Checks how configuration text becomes settings, first with parse_settings on strings in memory,
 * then with load_settings on real files in a temporary directory. The parser cases start from an
 * empty map and compare values, line numbers or the exact message, where an empty message means
 * success. The file cases put something at the configuration path, load it, and then question the
 * getters, which answer from process-wide state. Environment variables are looked up at the time
 * of the question, so changing one needs no reload.
 */
#include "platform/linux/host/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "testing/real_test_support.h"
#include "testing/setting_mentions.h"

namespace korvel {
namespace {

using testing::known_keys_note;
using testing::ScopedEnv;
using testing::TempDir;

TEST(SettingsParse, GoodLinesAndWhatIsSkipped) {
  std::map<std::string, FileSetting> out;
  const std::string text =
      "# my shack\n"
      "\n"
      "com1 = /dev/serial/by-id/usb-FTDI_FT232R-if00-port0\r\n"
      "   # indented comment\n"
      "\tlpt1=|lp -d shack   \n"
      "com2 =\n"
      "journal = /tmp/a = b";
  ASSERT_EQ(parse_settings(text, out), "");
  // com2 is among the four: a key with nothing after its = is stored with an empty value.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out["com1"].value, "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
  EXPECT_EQ(out["com1"].line, 3);
  EXPECT_EQ(out["lpt1"].value, "|lp -d shack");
  EXPECT_EQ(out["lpt1"].line, 5);
  EXPECT_EQ(out["com2"].value, "") << "an empty value leaves the default";
  EXPECT_EQ(out["journal"].value, "/tmp/a = b") << "the first = splits";
}

TEST(SettingsParse, BadLinesNameTheLineAndTheFault) {
  struct Case {
    const char* text;
    std::string problem;
  };
  // Keys are case-sensitive, and an empty key is reported as an unknown one. A repeated key is
  // refused rather than the last one winning, and its message names both lines. known_keys_note()
  // supplies the end of the message, so the cases need not spell out the key list.
  const Case cases[] = {
      {"com1 /dev/ttyUSB0\n", "line 1: no \"=\" in \"com1 /dev/ttyUSB0\" (write key = value)"},
      {"# ok\nbaud = 9600\n", "line 2: unknown key \"baud\" " + known_keys_note()},
      {"COM1 = /dev/ttyUSB0\n", "line 1: unknown key \"COM1\" " + known_keys_note()},
      {"= /dev/ttyUSB0\n", "line 1: unknown key \"\" " + known_keys_note()},
      {"com1 = a\n\ncom1 = b\n", "line 3: com1 is already set on line 1"},
      {"com1 = a\nlpt1 = x\ngarbage", "line 3: no \"=\" in \"garbage\" (write key = value)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::map<std::string, FileSetting> out;
    EXPECT_EQ(parse_settings(c.text, out), c.problem);
  }
}

TEST(SettingsParse, HomeAndCommentsAndTheByteOrderMark) {
  ScopedEnv home("HOME", "/home/ham");
  std::map<std::string, FileSetting> out;
  // A # opens a comment only at the start of a line or after a blank, here spaces or a tab. The
  // value that begins with | keeps its ~ as written, while the paths have theirs replaced by HOME.
  const std::string text =
      "\xEF\xBB\xBF"
      "journal = ~/night.csv   # kept every night\n"
      "com1 = ~/dev/radio\n"
      "com2 = tcp:shack:3001\t# the ser2net box\n"
      "lpt1 = |lpr ~/x#1\n";
  ASSERT_EQ(parse_settings(text, out), "");
  EXPECT_EQ(out["journal"].value, "/home/ham/night.csv") << "the BOM is no part of the first key";
  EXPECT_EQ(out["com1"].value, "/home/ham/dev/radio");
  EXPECT_EQ(out["com2"].value, "tcp:shack:3001");
  EXPECT_EQ(out["lpt1"].value, "|lpr ~/x#1") << "a command is the shell's; # in a word stays";

  struct Case {
    const char* line;
    const char* value;
  };
  // Only a ~ that stands alone or comes right before a slash at the start of the value is
  // expanded, so ~ham and an inner /~/ stay. In the last case the # follows a blank and leaves the
  // value empty.
  const Case cases[] = {
      {"lpt1 = ~/printout.txt", "/home/ham/printout.txt"}, {"journal = ~", "/home/ham"},
      {"journal = ~ham/night.csv", "~ham/night.csv"},      {"journal = /tmp/~/a", "/tmp/~/a"},
      {"journal = /tmp/night#2.csv", "/tmp/night#2.csv"},  {"journal = # nothing", ""},
  };
  for (const Case& c : cases) {
    std::map<std::string, FileSetting> one;
    // Must be an ASSERT: after a failed parse the map may be empty, and begin() below would then
    // point at no entry.
    ASSERT_EQ(parse_settings(c.line, one), "") << c.line;
    EXPECT_EQ(one.begin()->second.value, c.value) << c.line;
  }
}

TEST(SettingsParse, HomeUnsetIsAFaultOfTheLine) {
  ScopedEnv home("HOME", std::nullopt);
  std::map<std::string, FileSetting> out;
  EXPECT_EQ(parse_settings("com2 = x\njournal = ~/night.csv\n", out),
            "line 2: journal = ~/night.csv, but HOME is not set");
}

TEST(SettingsParse, MessagesShowInvisibleCharacters) {
  struct Case {
    const char* text;
    std::string problem;
  };
  const Case cases[] = {
      {"com1 = a\n\xEF\xBB\xBFlpt1 = b\n",
       "line 2: unknown key \"\\xEF\\xBB\\xBFlpt1\" " + known_keys_note()},
      {"com\xC2\xA0"
       "1 = a\n",
       "line 1: unknown key \"com\\xC2\\xA01\" " + known_keys_note()},
      {"com1\x01/dev/x\n", "line 1: no \"=\" in \"com1\\x01/dev/x\" (write key = value)"},
      {"a\\b\n", "line 1: no \"=\" in \"a\\\\b\" (write key = value)"},
  };
  for (const Case& c : cases) {
    std::map<std::string, FileSetting> out;
    EXPECT_EQ(parse_settings(c.text, out), c.problem);
  }
}

// Points the loader at a temporary directory and clears the variables for com1 and lpt1, so that
// values come from the file until a test sets an override.
class SettingsFile : public ::testing::Test {
 protected:
  ~SettingsFile() override {
    // Has to come before the reload, which would otherwise find the file in dir_ once more.
    xdg_.reset();
    load_settings();  // later tests see no file of this one
  }
  void write(const std::string& text) {
    mkdir((dir_ / "korvel").c_str(), 0755);
    std::ofstream(dir_ / "korvel/korvel.conf", std::ios::binary) << text;
  }
  std::string path() const { return dir_ / "korvel/korvel.conf"; }

  TempDir dir_;
  std::optional<ScopedEnv> xdg_{std::in_place, "XDG_CONFIG_HOME", dir_.path()};
  ScopedEnv com1_{"KORVEL_COM1", std::nullopt};
  ScopedEnv lpt1_{"KORVEL_LPT1", std::nullopt};
};

TEST_F(SettingsFile, FileGivesValuesAndTheEnvironmentOverridesIt) {
  write("com1 = /dev/ttyUSB0\nlpt1 = /tmp/printout.txt\n");
  ASSERT_EQ(load_settings(), "");
  EXPECT_EQ(setting("com1"), "/dev/ttyUSB0");
  EXPECT_EQ(setting("com2"), "");

  // The caller passes the value in use, and setting_text() adds where it came from: file and line,
  // default, or variable.
  EXPECT_EQ(setting_text("com1", "/dev/ttyUSB0"), "com1 = /dev/ttyUSB0 in " + path() + ", line 1");
  EXPECT_EQ(setting_text("com2", "/dev/ttyS1"), "com2 not set, default /dev/ttyS1");

  ScopedEnv env("KORVEL_COM1", "/dev/ttyACM0");
  EXPECT_EQ(setting("com1"), "/dev/ttyACM0");
  EXPECT_EQ(setting_text("com1", "/dev/ttyACM0"), "KORVEL_COM1=/dev/ttyACM0");
  ScopedEnv empty("KORVEL_LPT1", "");
  EXPECT_EQ(setting("lpt1"), "/tmp/printout.txt") << "an empty variable is no override";
}

TEST_F(SettingsFile, ReconnectIsWholeSecondsUpToADayFromTheFileOrTheEnvironment) {
  ScopedEnv unset("KORVEL_RECONNECT", std::nullopt);
  EXPECT_EQ(reconnect_seconds(), 0) << "unset: off";
  EXPECT_EQ(reconnect_problem(), "");
  write("reconnect = 600\n");
  ASSERT_EQ(load_settings(), "");
  EXPECT_EQ(reconnect_seconds(), 600);
  struct Case {
    const char* value;
    int seconds;
    bool refused;
  };
  // 0 is a valid value here as well as the result of a refusal, hence the separate flag. The
  // file's 600 is still loaded, so 86401 giving 0 shows that a bad variable does not fall back to
  // the file. Blanks are not trimmed from a variable: " 10" is refused.
  for (const Case& c :
       {Case{"0", 0, false}, Case{"86400", 86400, false}, Case{"86401", 0, true},
        Case{"-1", 0, true}, Case{"1.5", 0, true}, Case{"10s", 0, true}, Case{" 10", 0, true}}) {
    ScopedEnv env("KORVEL_RECONNECT", c.value);
    EXPECT_EQ(reconnect_seconds(), c.seconds) << c.value;
    const std::string problem = reconnect_problem();
    EXPECT_EQ(!problem.empty(), c.refused) << c.value;
    if (c.refused) {
      EXPECT_EQ(problem, "korvel: KORVEL_RECONNECT=" + std::string(c.value) +
                             ": not whole seconds 0..86400 (0: a line that hangs up is not "
                             "dialled again)");
    }
  }
}

TEST_F(SettingsFile, WhereTheFileIs) {
  EXPECT_EQ(settings_file_path(), path());
  {
    // A relative XDG_CONFIG_HOME is ignored in favour of .config under HOME; with HOME gone too
    // there is no path at all.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");
    ScopedEnv home("HOME", "/home/ham");
    EXPECT_EQ(settings_file_path(), "/home/ham/.config/korvel/korvel.conf");
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(settings_file_path(), "");
  }
}

TEST_F(SettingsFile, MissingFileIsNoFault) {
  EXPECT_EQ(load_settings(), "");
  EXPECT_EQ(setting("com1"), "");
}

TEST_F(SettingsFile, BadFileIsRefusedWholeWithItsPath) {
  write("com1 = /dev/ttyUSB0\nspeed = 4800\n");
  EXPECT_EQ(load_settings(),
            "korvel: " + path() + ", line 2: unknown key \"speed\" " + known_keys_note());
  // The com1 line is good and comes before the fault, yet it must not take effect.
  EXPECT_EQ(setting("com1"), "") << "nothing of a bad file is used";
}

TEST_F(SettingsFile, UnreadableFileSaysWhy) {
  // Root reads any file, so a directory in its place stands for an unreadable one.
  mkdir((dir_ / "korvel").c_str(), 0755);
  mkdir(path().c_str(), 0755);
  EXPECT_EQ(load_settings(), "korvel: " + path() + ": cannot read it: Is a directory");
}

TEST_F(SettingsFile, OnlyASmallRegularFileIsRead) {
  mkdir((dir_ / "korvel").c_str(), 0755);
  {
    std::ofstream big(path(), std::ios::binary);
    // The size in the message is 20 bytes for the first line, 70000 for the # run and 1 for the
    // newline: 70021. The inner block closes the stream, so all of it is written before the load.
    big << "com1 = /dev/ttyUSB0\n" << std::string(70000, '#') << "\n";
  }
  EXPECT_EQ(load_settings(), "korvel: " + path() +
                                 ": cannot read it: larger than 65536 bytes (70021); "
                                 "a configuration file is a few lines");
  EXPECT_EQ(setting("com1"), "");

  std::remove(path().c_str());
  // The link is followed, so the message names the device behind it. Reading /dev/zero would never
  // reach an end, so the kind of file has to be checked and not only a size.
  ASSERT_EQ(symlink("/dev/zero", path().c_str()), 0);
  EXPECT_EQ(load_settings(),
            "korvel: " + path() + ": cannot read it: not a regular file (a character device)");

  std::remove(path().c_str());
  // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so a
  // loader that opened it that way would hang the test.
  ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
  EXPECT_EQ(load_settings(), "korvel: " + path() + ": cannot read it: not a regular file (a FIFO)");
}

}  // namespace
}  // namespace korvel
