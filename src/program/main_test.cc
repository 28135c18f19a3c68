// The built korvel's start: what it says when the journal of its settings
// cannot be opened, and what a variable set to off leaves out of a run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::read_whole;
using testing::TempDir;

// HOME points at the temporary folder, so the ~ in the setting must expand to it, and the message
// has to show the expanded path.
TEST(KorvelStart, AJournalOfTheFileThatCannotBeOpenedNamesTheFileAndLine) {
  TempDir dir;
  mkdir((dir / "korvel").c_str(), 0755);
  const std::string conf = dir / "korvel/korvel.conf";
  std::ofstream(conf) << "# the shack\njournal = ~/missing/j.csv  # every night\n";
  const std::string cmd = "env -u KORVEL_JOURNAL KORVEL_HEADLESS=1 HOME=" + dir.path() +
                          " XDG_CONFIG_HOME=" + dir.path() + " KORVEL_COM1=" + (dir / "no-port") +
                          " " + testing::built_program("korvel") + " /1 >" + (dir / "out") + " 2>" +
                          (dir / "err");
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string journal = dir / "missing/j.csv";
  EXPECT_EQ(read_whole(dir / "err"), "korvel: cannot open the journal " + journal +
                                         " (journal = " + journal + " in " + conf +
                                         ", line 2): No such file or directory\n");
  // Status 1 alone would not tell the two ends apart, since a run that gets as far as the missing
  // port also exits with 1. Empty output shows that this one stopped earlier.
  EXPECT_EQ(read_whole(dir / "out"), "");
}

TEST(KorvelStart, OffInAVariableRunsWithoutWhatTheFileSets) {
  struct Case {
    const char* conf;
    // One NAME=value put into the command line, or "" for none.
    const char* env;
    bool ran;               // the program began (and met the missing port)
    const char* file_made;  // a file the run leaves in its folder, or ""
    const char* file_not_made;
  };
  // "off" counts in either case, while "./off" is a path and makes a file of that name. "hold = 0"
  // and "mqtt = bogus" stop the start by themselves, but with their variable set to off the run
  // reaches the port.
  const Case cases[] = {
      {"journal = j.csv\n", "", true, "j.csv", ""},
      {"journal = j.csv\n", "KORVEL_JOURNAL=off", true, "", "j.csv"},
      {"journal = j.csv\n", "KORVEL_JOURNAL=OFF", true, "", "j.csv"},
      {"journal = j.csv\n", "KORVEL_JOURNAL=./off", true, "off", "j.csv"},
      {"journal = off\n", "", true, "", "off"},
      {"hold = 0\n", "", false, "", ""},
      {"hold = 0\n", "KORVEL_HOLD=off", true, "", ""},
      {"mqtt = bogus\n", "", false, "", ""},
      {"mqtt = bogus\n", "KORVEL_MQTT=off", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.conf) + " with " + c.env);
    // A fresh folder for each case, so a journal left by an earlier one cannot satisfy or spoil
    // the file checks.
    TempDir dir;
    mkdir((dir / "korvel").c_str(), 0755);
    std::ofstream(dir / "korvel/korvel.conf") << c.conf;
    // The cd makes the relative journal names land in the folder checked below. The -u options
    // clear what the caller's environment holds, and c.env then sets the one variable under test.
    const std::string cmd = "cd " + dir.path() +
                            " && env -u KORVEL_JOURNAL -u KORVEL_HOLD -u KORVEL_MQTT "
                            "KORVEL_HEADLESS=1 XDG_CONFIG_HOME=" +
                            dir.path() + " KORVEL_COM1=" + (dir / "no-port") + " " + c.env + " " +
                            testing::built_program("korvel") + " /1 </dev/null >out 2>err";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "ends at the missing port, or before it";
    const std::string out = read_whole(dir / "out");
    const std::string err = read_whole(dir / "err");
    EXPECT_EQ(out.find("Device unavailable") != std::string::npos, c.ran) << out << err;
    if (c.ran) {
      EXPECT_EQ(err.substr(0, 12), "korvel: COM1") << "the port's note and nothing else";
    }
    struct stat st {};
    if (*c.file_made != '\0') {
      EXPECT_EQ(stat((dir / c.file_made).c_str(), &st), 0) << c.file_made;
    }
    if (*c.file_not_made != '\0') {
      EXPECT_NE(stat((dir / c.file_not_made).c_str(), &st), 0) << c.file_not_made;
    }
  }
}

}  // namespace
}  // namespace korvel
