#include "platform/linux/real_printer.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

using testing::read_whole;

// Prints 4 KiB pieces until the printer reports an error (at most 1 MiB).
int print_until_error(Printer& p) {
  const std::string piece(4096, 'x');
  for (int i = 0; i < 256; ++i) {
    if (const int code = p.write(piece)) return code;
  }
  return 0;
}

const std::string kPrintout("SCAN RESULTS\r\n 145.01 \x1B\x00\xFF\r\n\f", 27);

TEST(Printer, FileTargetCollectsEveryJob) {
  TempDir dir;
  Printer p(dir / "lpt1.txt");
  ASSERT_EQ(p.write(kPrintout.substr(0, 10)), 0);
  ASSERT_EQ(p.write(kPrintout.substr(10)), 0);
  p.end_job();
  EXPECT_EQ(read_whole(dir / "lpt1.txt"), kPrintout);
  ASSERT_EQ(p.write("second job"), 0);
  p.end_job();
  EXPECT_EQ(read_whole(dir / "lpt1.txt"), kPrintout + "second job");
}

TEST(Printer, CommandTargetReceivesTheBytesOnItsInput) {
  TempDir dir;
  Printer p("|cat > '" + (dir / "spooled") + "'");
  ASSERT_EQ(p.write(kPrintout), 0);
  p.end_job();  // waits for the command, so the job is complete here
  EXPECT_EQ(read_whole(dir / "spooled"), kPrintout);
  // The next job starts the command again.
  ASSERT_EQ(p.write("again"), 0);
  p.end_job();
  EXPECT_EQ(read_whole(dir / "spooled"), "again");
}

TEST(Printer, PrinterNotReady) {
  signal(SIGPIPE, SIG_IGN);  // as the machine has it, so a broken pipe reports EPIPE
  TempDir dir;
  struct Case {
    const char* what;
    std::string target;
  };
  const Case cases[] = {
      {"missing device", "/dev/korvel-no-such-lp"},
      {"file in a missing directory", dir / "no/such/dir/lpt1"},
      {"command that cannot be run", "|" + (dir / "no-such-spooler")},
  };
  for (const Case& c : cases) {
    Printer p(c.target);
    EXPECT_EQ(print_until_error(p), kDeviceTimeout) << c.what;
  }
  // Nothing was created under /dev for the missing device.
  struct stat st {};
  EXPECT_NE(stat("/dev/korvel-no-such-lp", &st), 0);
}

TEST(Printer, APrinterThatTakesNothingTimesOut) {
  // The command never reads: once the pipe is full, the printout waits its time and gives up.
  Printer p("|sleep 1", 200);
  EXPECT_EQ(print_until_error(p), kDeviceTimeout);
}

TEST(Printer, OutOfPaper) {
  struct stat st {};
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
  Printer p("/dev/full");
  EXPECT_EQ(p.write(kPrintout), kOutOfPaper);
}

TEST(Printer, DeviceFault) {
  signal(SIGPIPE, SIG_IGN);  // as the machine has it, so a broken pipe reports EPIPE
  // A command that stops taking the printout part way: the pipe breaks (EPIPE).
  Printer broken("|head -c 10 > /dev/null");
  EXPECT_EQ(print_until_error(broken), kDeviceFault);

  // A device that fails while printing (EIO): a terminal line whose other end went away.
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  Printer p(name);
  ASSERT_EQ(p.write("first line\r\n"), 0);
  close(master);
  EXPECT_EQ(p.write("second line\r\n"), kDeviceFault);
  close(slave);
}

TEST(Printer, TargetFromTheSettingOrTheHost) {
  TempDir dir;
  {
    ScopedEnv lpt("KORVEL_LPT1", "|lpr -P shack");
    EXPECT_EQ(printer_target(), "|lpr -P shack");
  }
  ScopedEnv lpt("KORVEL_LPT1", std::nullopt);
  {
    ScopedEnv path("PATH", dir.path());
    EXPECT_EQ(printer_target(), "/dev/lp0");
  }
  {
    const std::string lp = dir / "lp";
    std::ofstream(lp) << "#!/bin/sh\ncat >/dev/null\n";
    chmod(lp.c_str(), 0755);
    ScopedEnv path("PATH", "/nonexistent:" + dir.path());
    EXPECT_EQ(printer_target(), "|lp");
  }
}

}  // namespace
}  // namespace korvel
