// Every row of the table of settings, through the file and the environment:
// the value read back, the source a message names, "off", and "~/".
#include "platform/linux/host/setting_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/host/settings.h"
#include "platform/linux/line/line_setting.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

/// A configuration file of its own and no variable of any row set.
class SettingRows : public ::testing::Test {
 protected:
  SettingRows() {
    // Growing the vector would move its strings, and a short name stored inside the string object
    // would change its address under the ScopedEnv that points to it.
    variables_.reserve(setting_table().size());  // ScopedEnv keeps the name's pointer
    for (const SettingRow& row : setting_table()) {
      variables_.push_back(setting_variable(row.key));
      unset_.push_back(std::make_unique<ScopedEnv>(variables_.back().c_str(), std::nullopt));
    }
  }
  ~SettingRows() override {
    // Members are destroyed only after this body, so the override of XDG_CONFIG_HOME has to end
    // here by hand. Otherwise the reload would find the test's own file again.
    xdg_.reset();
    load_settings();  // later tests see no file of this one
  }
  // Each call replaces the whole file and reloads it, because settings.cc keeps the parsed values
  // until load_settings() runs again. The mkdir fails harmlessly from the second call on, when the
  // folder exists. The assertion leaves only this helper, so the calling test goes on after a
  // failure.
  void write(const std::string& text) {
    mkdir((dir_ / "korvel").c_str(), 0755);
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // load_settings() reads it.
    std::ofstream(dir_ / "korvel/korvel.conf", std::ios::binary) << text;
    ASSERT_EQ(load_settings(), "");
  }
  std::string path() const { return dir_ / "korvel/korvel.conf"; }

  TempDir dir_;
  // Declared after dir_, whose path it needs at construction, and optional so that the destructor
  // can end it early.
  std::optional<ScopedEnv> xdg_{std::in_place, "XDG_CONFIG_HOME", dir_.path()};
  ScopedEnv home_{"HOME", "/home/ham"};
  std::vector<std::string> variables_;
  // Declared after variables_ so that it is destroyed first, while the names it points to still
  // exist.
  std::vector<std::unique_ptr<ScopedEnv>> unset_;
};

TEST_F(SettingRows, EveryRowIsReadFromTheFileAndFromItsVariable) {
  for (const SettingRow& row : setting_table()) {
    SCOPED_TRACE(row.key);
    const std::string key(row.key);
    const std::string variable = setting_variable(key);
    EXPECT_EQ(variable.substr(0, 7), "KORVEL_");
    write("# shack\n" + key + " = from-the-file\n");
    EXPECT_EQ(setting(key), "from-the-file");
    EXPECT_FALSE(setting_from_environment(key));
    EXPECT_EQ(setting_text(key, "from-the-file"),
              key + " = from-the-file in " + path() + ", line 2");

    // No reload is needed here: the environment is read at each call and comes before the stored
    // file values. The override ends with this pass of the loop.
    ScopedEnv env(variable.c_str(), "from-the-variable");
    EXPECT_EQ(setting(key), "from-the-variable");
    EXPECT_TRUE(setting_from_environment(key));
    EXPECT_EQ(setting_text(key, "from-the-variable"), variable + "=from-the-variable");
  }
}

TEST_F(SettingRows, OffInTheVariableIsUnsetOverTheFile) {
  for (const SettingRow& row : setting_table()) {
    const std::string key(row.key);
    const std::string variable = setting_variable(key);
    write(key + " = from-the-file\n");
    for (const char* off : {"off", "OFF", "Off"}) {
      SCOPED_TRACE(variable + "=" + off);
      ScopedEnv env(variable.c_str(), off);
      EXPECT_EQ(setting(key), "");
      EXPECT_FALSE(setting_from_environment(key));
      EXPECT_EQ(setting_text(key, "the-default"), variable + "=" + off + ", default the-default");
      // With no value in use there is nothing to name, so the message drops its ", default" part.
      EXPECT_EQ(setting_text(key, ""), variable + "=" + off);
    }
    // Only the whole value is the word; a file called off is named by a path.
    for (const char* not_off : {"./off", "off ", "offline", "of"}) {
      SCOPED_TRACE(variable + "=" + not_off);
      ScopedEnv env(variable.c_str(), not_off);
      EXPECT_EQ(setting(key), not_off);
    }
  }
}

TEST_F(SettingRows, OffInTheFileIsAsIfTheKeyWereLeftOut) {
  for (const SettingRow& row : setting_table()) {
    SCOPED_TRACE(row.key);
    const std::string key(row.key);
    // The trailing comment and the blanks before it are cut before the value is compared, leaving
    // "Off". The message keeps that spelling.
    write("\n" + key + " = Off   # for now\n");
    EXPECT_EQ(setting(key), "");
    EXPECT_EQ(setting_text(key, "the-default"),
              key + " = Off in " + path() + ", line 2, default the-default");
    ScopedEnv env(setting_variable(key).c_str(), "from-the-variable");
    EXPECT_EQ(setting(key), "from-the-variable") << "the variable still overrides the file";
  }
}

TEST_F(SettingRows, OffReachesWhatEachSettingSteers) {
  char host[256] = {};
  // One byte is held back so that the zeroed buffer still ends in a zero if the name is cut short.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string host_name = std::string(host).substr(0, std::string(host).find('.'));
  write(
      "com1 = /dev/ttyUSB0\nreconnect = 600\nhold = 2.5\nstation = roof\n"
      "journal = ~/night.csv\nlockout = ~/birdies.txt\nmqtt = mqtt://broker\n");
  // These assertions show that the file's values are in force, so the defaults found later can
  // only come from the variables.
  ASSERT_EQ(line_setting_value(1), "/dev/ttyUSB0");
  ASSERT_EQ(reconnect_seconds(), 600);
  ASSERT_EQ(hold_seconds(), 2.5);
  ASSERT_EQ(station_name(), "roof");

  ScopedEnv com1("KORVEL_COM1", "off");
  ScopedEnv reconnect("KORVEL_RECONNECT", "off");
  ScopedEnv hold("KORVEL_HOLD", "off");
  ScopedEnv station("KORVEL_STATION", "off");
  ScopedEnv journal("KORVEL_JOURNAL", "off");
  ScopedEnv lockout("KORVEL_LOCKOUT", "off");
  ScopedEnv mqtt("KORVEL_MQTT", "off");
  EXPECT_EQ(line_setting_value(1), "/dev/ttyS0") << "the default device, as if unset";
  EXPECT_EQ(reconnect_seconds(), 0);
  // The zero seconds alone would prove little, since a refused value gives 0 as well. The empty
  // problem text shows that "off" was never parsed as a number.
  EXPECT_EQ(reconnect_problem(), "");
  EXPECT_EQ(hold_seconds(), 0);
  EXPECT_EQ(hold_problem(), "") << "off is no refused delay";
  EXPECT_EQ(station_name(), host_name);
  EXPECT_EQ(setting("journal"), "") << "no journal is opened";
  EXPECT_EQ(setting("lockout"), "");
  EXPECT_EQ(setting("mqtt"), "");
  EXPECT_EQ(setting_text("com1", line_setting_value(1)), "KORVEL_COM1=off, default /dev/ttyS0");
}

TEST_F(SettingRows, OnlyAPathRowTakesTheHomeDirectory) {
  for (const SettingRow& row : setting_table()) {
    SCOPED_TRACE(row.key);
    const std::string key(row.key);
    write(key + " = ~/x\n");
    // A row marked unless_command expands here too, because "~/x" does not begin with "|".
    EXPECT_EQ(setting(key), row.path == SettingPath::no ? "~/x" : "/home/ham/x");
    write(key + " = |cat ~/x\n");
    EXPECT_EQ(setting(key), "|cat ~/x") << "no row expands a ~ after the start";
  }
  // The rows as the manual describes them: a command, a URL and a name are no paths.
  struct Case {
    const char* line;
    const char* value;
  };
  for (const Case& c : {Case{"lockout = ~/birdies.txt", "/home/ham/birdies.txt"},
                        Case{"com2 = ~/radio", "/home/ham/radio"},
                        Case{"lpt1 = ~/printout.txt", "/home/ham/printout.txt"},
                        Case{"lpt1 = |~/bin/print", "|~/bin/print"},
                        Case{"mqtt = ~/broker", "~/broker"}, Case{"station = ~", "~"}}) {
    // A fresh map for each case is required: parse_settings() refuses a key already in it, and
    // `lpt1` comes twice. It also leaves one entry, the one begin() finds.
    std::map<std::string, FileSetting> out;
    ASSERT_EQ(parse_settings(c.line, out), "") << c.line;
    EXPECT_EQ(out.begin()->second.value, c.value) << c.line;
  }
}

TEST(SettingTable, TheUnknownKeyMessageListsEveryRow) {
  // The expected list is built from the table, so a new row needs no change here.
  std::string keys;
  for (const SettingRow& row : setting_table())
    keys += (keys.empty() ? "" : ", ") + std::string(row.key);
  std::map<std::string, FileSetting> out;
  EXPECT_EQ(parse_settings("speed = 4800\n", out),
            "line 1: unknown key \"speed\" (known keys: " + keys + ")");
  // The sizes must agree before the loop, which indexes the table by the length of setting_keys().
  ASSERT_EQ(setting_keys().size(), setting_table().size());
  for (std::size_t i = 0; i < setting_keys().size(); ++i) {
    EXPECT_EQ(setting_keys()[i], setting_table()[i].key);
  }
}

TEST(SettingTable, LookupsAndTheVariableOfAKey) {
  EXPECT_EQ(setting_variable("com1"), "KORVEL_COM1");
  EXPECT_EQ(setting_variable("reconnect"), "KORVEL_RECONNECT");
  // Stops the test on a null row, which the next line would dereference.
  ASSERT_NE(find_setting("hold"), nullptr);
  EXPECT_EQ(find_setting("hold")->key, "hold");
  EXPECT_EQ(find_setting("HOLD"), nullptr) << "keys are lower case only";
  EXPECT_EQ(find_setting(""), nullptr);
  EXPECT_EQ(plain_text("`|lp` when `lp` is on `PATH`"), "|lp when lp is on PATH");
}

TEST(SettingTable, TheSerialDefaultsShownAreTheOnesInUse) {
  // The path is absolute, so it is used and HOME is not consulted. A file missing there counts as
  // no configuration, and the reload below drops whatever values an earlier test left.
  ScopedEnv xdg("XDG_CONFIG_HOME", "/nonexistent");
  ScopedEnv com1("KORVEL_COM1", std::nullopt);
  ScopedEnv com2("KORVEL_COM2", std::nullopt);
  ASSERT_EQ(load_settings(), "");
  // Ties the device the documentation shows to the one a line really gets when nothing is set, so
  // changing either alone fails here. The table's text carries backticks, which have to go before
  // the comparison.
  EXPECT_EQ(plain_text(find_setting("com1")->default_text), line_setting_value(1));
  EXPECT_EQ(plain_text(find_setting("com2")->default_text), line_setting_value(2));
}

}  // namespace
}  // namespace korvel
