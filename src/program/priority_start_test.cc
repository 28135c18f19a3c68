// The built korvel with the priority settings: a file or a period it cannot
// take stops it before the screen and the port, saying which line and why.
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

TEST(PriorityStart, WhatTheSettingsCannotTakeStopsTheRunWithItsReason) {
  struct Case {
    const char* file;   ///< the priority file's text; nullptr: none; "fifo", "big": those
    const char* every;  ///< KORVEL_PRIORITY_EVERY, "" unset
    std::string err;    ///< standard error after "korvel: ", with @ for the file's path
  };
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += std::to_string(145100 + i * 25).insert(3, ".") + "\n";
  const Case cases[] = {
      {"145.500\n145.000-145.100\n", "",
       "priority file @ (KORVEL_PRIORITY=@), line 2: a priority channel is one frequency, not a "
       "range\n"},
      {eleven.c_str(), "",
       "priority file @ (KORVEL_PRIORITY=@), line 11: more than 10 priority channels\n"},
      {nullptr, "",
       "cannot read the priority file @ (KORVEL_PRIORITY=@): No such file or directory\n"},
      {"fifo", "", "cannot read the priority file @ (KORVEL_PRIORITY=@): not a regular file\n"},
      {"big", "", "cannot read the priority file @ (KORVEL_PRIORITY=@): larger than 64 KiB\n"},
      {"145.500\n", "0.4",
       "KORVEL_PRIORITY_EVERY=0.4: not 0.5 to 60 seconds between priority looks (off: every 2 "
       "seconds)\n"},
      {"145.500\n", "61",
       "KORVEL_PRIORITY_EVERY=61: not 0.5 to 60 seconds between priority looks (off: every 2 "
       "seconds)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    TempDir dir;
    const std::string path = dir / "priority.txt";
    // A FIFO with no writer: a start that opened it blocking would hang here.
    const std::string file = c.file == nullptr ? "" : c.file;
    if (file == "fifo") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (file == "big") {
      std::ofstream(path) << std::string(std::size_t{64} * 1024, '#') << "\n145.500\n";
    } else if (c.file != nullptr) {
      std::ofstream(path) << file;
    }
    const std::string every =
        *c.every == '\0' ? "" : std::string(" KORVEL_PRIORITY_EVERY=") + c.every;
    const std::string cmd =
        "cd " + dir.path() +
        " && env -u KORVEL_PRIORITY_EVERY KORVEL_HEADLESS=1 XDG_CONFIG_HOME=" + dir.path() +
        " KORVEL_COM1=" + (dir / "no-port") + " KORVEL_PRIORITY=" + path + every + " " +
        testing::built_program("korvel") + " /1 </dev/null >out 2>err";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string want = "korvel: " + c.err;
    for (std::size_t at = want.find('@'); at != std::string::npos; at = want.find('@', at)) {
      want.replace(at, 1, path);
      at += path.size();
    }
    EXPECT_EQ(read_whole(dir / "err"), want);
    // Stopped before the screen: nothing drawn, the port never tried.
    EXPECT_EQ(read_whole(dir / "out"), "");
  }
}

TEST(PriorityStart, AGoodFileLetsTheRunGoOnToThePort) {
  TempDir dir;
  std::ofstream(dir / "priority.txt") << "# calling\n145.500\n";
  const std::string cmd =
      "cd " + dir.path() +
      " && env -u KORVEL_PRIORITY_EVERY KORVEL_HEADLESS=1 XDG_CONFIG_HOME=" + dir.path() +
      " KORVEL_COM1=" + (dir / "no-port") + " KORVEL_PRIORITY=" + (dir / "priority.txt") + " " +
      testing::built_program("korvel") + " /1 </dev/null >out 2>err";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(read_whole(dir / "out").find("Device unavailable"), std::string::npos);
  EXPECT_EQ(read_whole(dir / "err").substr(0, 12), "korvel: COM1");
}

}  // namespace
}  // namespace korvel
