// The names file read from the host, and korvel stopping before the screen
// when the file cannot be read or holds a bad line.
#include "platform/linux/real_names_file.h"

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

// One good read, then four refusals, each matched to its exact reason: the open fails, the type is
// wrong (twice), or the size is too large.
TEST(RealNamesFile, ReadsARegularFileWholeAndRefusesAnythingElse) {
  TempDir dir;
  std::ofstream(dir / "names.txt") << "145.500 Calling\n118-137 Air band\n";
  // 1048577 bytes, the smallest size refused; the size from fstat already rules it out, before any
  // read.
  std::ofstream(dir / "big.txt") << std::string(kLargestNamesFile + 1, '#');
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::string reason;
  EXPECT_EQ(read_names_file(dir / "names.txt", reason), "145.500 Calling\n118-137 Air band\n");
  struct Case {
    const char* file;
    std::string reason;
  };
  for (const Case& c :
       {Case{"missing.txt", "No such file or directory"},
        Case{"fifo", "not a regular file"},  // opened without waiting for a writer
        Case{"big.txt", "larger than 1048576 bytes"}, Case{"", "not a regular file"}}) {
    SCOPED_TRACE(c.file);
    // A reason left from the case before would make even a good read come back as nothing.
    reason.clear();
    EXPECT_FALSE(read_names_file(dir / c.file, reason).has_value());
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(RealNamesFile, KorvelStopsBeforeThePortOnABadLineOrAFileItCannotRead) {
  TempDir dir;
  std::ofstream(dir / "bad.txt") << "# names\n145.500 Calling\n145.600\n";
  struct Case {
    std::string file;
    std::string err;
  };
  for (const Case& c :
       {Case{dir / "bad.txt", "korvel: names file " + (dir / "bad.txt") + " (KORVEL_NAMES=" +
                                  (dir / "bad.txt") + "), line 3: no name after the frequency\n"},
        Case{dir / "none.txt", "korvel: cannot read the names file " + (dir / "none.txt") +
                                   " (KORVEL_NAMES=" + (dir / "none.txt") +
                                   "): No such file or directory\n"}}) {
    SCOPED_TRACE(c.file);
    // Nothing creates `no-port`, and `err` must hold the names message alone. The paths go to the
    // shell unquoted, so they must hold no blanks.
    const std::string cmd = "KORVEL_HEADLESS=1 KORVEL_COM1=" + (dir / "no-port") +
                            " KORVEL_NAMES=" + c.file + " " + testing::built_program("korvel") +
                            " /1 >" + (dir / "out") + " 2>" + (dir / "err");
    const int status = std::system(cmd.c_str());
    // `std::system` gives a wait status, so WEXITSTATUS means something only after a normal exit;
    // a shell that cannot find the program would give 127, not 1.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_whole(dir / "err"), c.err);
    EXPECT_EQ(read_whole(dir / "out"), "");  // no banner: the program never began
  }
}

}  // namespace
}  // namespace korvel
