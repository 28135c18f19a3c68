// The built korvel's start: what it says when the journal of its settings
// cannot be opened.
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

TEST(KorvelStart, AJournalOfTheFileThatCannotBeOpenedNamesTheFileAndLine) {
  TempDir dir;
  mkdir((dir / "korvel").c_str(), 0755);
  const std::string conf = dir / "korvel/korvel.conf";
  std::ofstream(conf) << "# the shack\njournal = ~/missing/j.csv  # every night\n";
  // Removes an inherited KORVEL_JOURNAL and points HOME at the temporary directory, so the journal
  // comes from this file and ~ expands to a path the test can predict.
  const std::string cmd = "env -u KORVEL_JOURNAL KORVEL_HEADLESS=1 HOME=" + dir.path() +
                          " XDG_CONFIG_HOME=" + dir.path() + " KORVEL_COM1=" + (dir / "no-port") +
                          " " + testing::built_program("korvel") + " /1 >" + (dir / "out") + " 2>" +
                          (dir / "err");
  const int status = std::system(cmd.c_str());
  // system() returns a wait status; WEXITSTATUS means something only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string journal = dir / "missing/j.csv";
  EXPECT_EQ(read_whole(dir / "err"), "korvel: cannot open the journal " + journal +
                                         " (journal = " + journal + " in " + conf +
                                         ", line 2): No such file or directory\n");
  EXPECT_EQ(read_whole(dir / "out"), "");
}

}  // namespace
}  // namespace korvel
