#include "platform/linux/real_printer.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "platform/linux/host/host_notes.h"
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

// True once this process has no child left, running or unreaped (waits up to
// 2 s for ones already ending). With the test as a subreaper, whatever a printer
// command started and left behind comes back here as a child too.
bool no_child_left() {
  const double end = testing::seconds_now() + 2;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(-1, &status, WNOHANG);
    if (r < 0 && errno == ECHILD) return true;
    if (r > 0) continue;
    if (testing::seconds_now() > end) return false;
    usleep(10000);
  }
}

class CommandPrinter : public ::testing::Test {
 protected:
  CommandPrinter() {
    signal(SIGPIPE, SIG_IGN);  // as the machine has it, so a broken pipe reports EPIPE
    prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ~CommandPrinter() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  TempDir dir;
};

const std::string kPrintout("SCAN RESULTS\r\n 145.01 \x1B\x00\xFF\r\n\f", 27);

TEST(Printer, FileTargetCollectsEveryJob) {
  TempDir dir;
  Printer p(dir / "lpt1.txt");
  ASSERT_EQ(p.write(kPrintout.substr(0, 10)), 0);
  ASSERT_EQ(p.write(kPrintout.substr(10)), 0);
  EXPECT_EQ(p.end_job(), 0);
  EXPECT_EQ(read_whole(dir / "lpt1.txt"), kPrintout);
  ASSERT_EQ(p.write("second job"), 0);
  EXPECT_EQ(p.end_job(), 0);
  EXPECT_EQ(read_whole(dir / "lpt1.txt"), kPrintout + "second job");
  EXPECT_EQ(p.end_job(), 0) << "no job open";
}

TEST_F(CommandPrinter, CommandTargetReceivesTheBytesOnItsInput) {
  Printer p("|cat > '" + (dir / "spooled") + "'");
  ASSERT_EQ(p.write(kPrintout), 0);
  EXPECT_EQ(p.end_job(), 0);  // waits for the command, so the job is complete here
  EXPECT_EQ(read_whole(dir / "spooled"), kPrintout);
  // The next job starts the command again.
  ASSERT_EQ(p.write("again"), 0);
  EXPECT_EQ(p.end_job(), 0);
  EXPECT_EQ(read_whole(dir / "spooled"), "again");
  EXPECT_TRUE(no_child_left());
}

// How a printout through a command ends: its exit status, or its failing
// writes, give the printer's error; whatever the outcome, no child is left.
TEST_F(CommandPrinter, TheCommandsOutcomeIsThePrintersError) {
  struct Case {
    const char* what;
    std::string command;
    int code;
  };
  const Case cases[] = {
      {"a spooler that takes the job", "cat > /dev/null", 0},
      {"a spooler that fails", "false", kDeviceFault},
      {"a spooler that fails after taking the job", "cat > /dev/null; exit 3", kDeviceFault},
      {"a spooler that cannot write its output", "cat > /dev/full", kDeviceFault},
      {"a spooler killed by a signal", "cat > /dev/null; kill -9 $$", kDeviceFault},
      {"a command not found", "nosuchcommand-korvel", kDeviceTimeout},
      {"a command that cannot be run", dir / "no-such-spooler", kDeviceTimeout},
      {"a file that is not a program", "/dev/null", kDeviceTimeout},
  };
  // A short printout fits in the pipe, so only the end of the job can tell; a
  // long one breaks the pipe part way, when the command stops reading.
  for (const std::string& printout : {kPrintout, std::string(1 << 20, 'x')}) {
    for (const Case& c : cases) {
      Printer p("|" + c.command);
      int code = 0;
      for (std::size_t at = 0; at < printout.size() && code == 0; at += 4096) {
        code = p.write(printout.substr(at, 4096));
      }
      const int at_end = p.end_job();
      if (code == 0) code = at_end;
      EXPECT_EQ(code, c.code) << c.what << ", " << printout.size() << " bytes";
      EXPECT_TRUE(no_child_left()) << c.what;
    }
  }
}

// A command that takes nothing for the not-ready time is ended (SIGTERM, then
// SIGKILL if it will not go) and reaped, with everything it started; one that
// reads slowly but keeps reading is not.
TEST_F(CommandPrinter, ACommandThatTakesNothingIsEnded) {
  struct Case {
    const char* what;
    std::string command;
    std::string printout;
    int code;
  };
  const std::string lines = [] {
    std::string s;
    for (int i = 0; i < 12; ++i) s += "145.010    3      20   45    12:01 12:34\r\n";
    return s;
  }();
  const Case cases[] = {
      {"a command that never reads", "sleep 30", kPrintout, kDeviceTimeout},
      {"one that ignores SIGTERM", "trap '' TERM; sleep 30", kPrintout, kDeviceTimeout},
      {"one that leaves a child behind", "sleep 30 & sleep 30", kPrintout, kDeviceTimeout},
      {"one that takes the job and hangs", "cat > /dev/null; sleep 30", kPrintout, kDeviceTimeout},
      {"a pipe that fills up", "sleep 30", std::string(1 << 20, 'x'), kDeviceTimeout},
      {"a slow reader that keeps reading", "while read -r l; do sleep 0.1; done", lines, 0},
  };
  for (const Case& c : cases) {
    Printer p("|" + c.command, 400);
    const double start = testing::seconds_now();
    int code = p.write(c.printout);
    const int at_end = p.end_job();
    if (code == 0) code = at_end;
    const double took = testing::seconds_now() - start;
    EXPECT_EQ(code, c.code) << c.what;
    if (c.code != 0) {
      EXPECT_LT(took, 0.4 + 1.0 + 1.5) << c.what;  // the not-ready time, the TERM grace
    }
    EXPECT_TRUE(no_child_left()) << c.what;
  }
}

// What a command started in the background ends with the command's job, or
// with korvel (the printer's end), TERM first, then KILL for one that ignores
// it; the job's result is still the command's own exit status.
TEST_F(CommandPrinter, WhatTheCommandLeftBehindEndsWithItsJob) {
  struct Case {
    const char* what;
    std::string command;
    int code;
  };
  const Case cases[] = {
      {"a child in the background", "(sleep 60) & cat > /dev/null", 0},
      {"one that ignores SIGTERM", "(trap '' TERM; sleep 60) & cat > /dev/null", 0},
      {"a spooler that fails and leaves a child", "(sleep 60) & cat > /dev/null; exit 3",
       kDeviceFault},
      {"a grandchild", "sh -c '(sleep 60) &'; cat > /dev/null", 0},
  };
  for (const Case& c : cases) {
    const double start = testing::seconds_now();
    Printer p("|" + c.command, 400);
    int code = p.write(kPrintout);
    const int at_end = p.end_job();
    if (code == 0) code = at_end;
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_LT(testing::seconds_now() - start, 1.0 + 1.5) << c.what;  // the TERM grace at most
    EXPECT_TRUE(no_child_left()) << c.what;
  }
  {
    Printer p("|(sleep 60) & cat > /dev/null");
    ASSERT_EQ(p.write(kPrintout), 0);
  }  // korvel ends with the job open
  EXPECT_TRUE(no_child_left()) << "a job open as the printer ends";
}

TEST_F(CommandPrinter, PrinterNotReady) {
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

TEST(Printer, OutOfPaper) {
  struct stat st {};
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
  Printer p("/dev/full");
  EXPECT_EQ(p.write(kPrintout), kOutOfPaper);
}

TEST_F(CommandPrinter, DeviceFault) {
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

// Without KORVEL_LPT1 the printout goes to lp as execvp finds it on PATH (an
// entry that is not an executable file is passed over), else to /dev/lp0.
TEST_F(CommandPrinter, TheSettingOrTheHostsPrinter) {
  ScopedEnv lpt("KORVEL_LPT1", std::nullopt);
  const std::string plain = dir / "plain", bin = dir / "bin";
  mkdir(plain.c_str(), 0755);
  mkdir(bin.c_str(), 0755);
  std::ofstream(plain + "/lp") << "#!/bin/sh\nexit 9\n";  // not executable
  const std::string lp = bin + "/lp";
  std::ofstream(lp) << "#!/bin/sh\nexec /bin/cat > '" << (dir / "spooled") << "'\n";
  chmod(lp.c_str(), 0755);
  {
    ScopedEnv path("PATH", "/nonexistent:" + plain + ":" + bin);
    Printer p;
    ASSERT_EQ(p.write(kPrintout), 0);
    EXPECT_EQ(p.end_job(), 0);
    EXPECT_EQ(read_whole(dir / "spooled"), kPrintout);
  }
  struct stat st {};
  if (stat("/dev/lp0", &st) != 0) {
    ScopedEnv path("PATH", plain);
    Printer p;
    EXPECT_EQ(p.write(kPrintout), kDeviceTimeout) << "no lp and no /dev/lp0";
  }
  {
    // The setting, read at each job, wins over the host's printer.
    ScopedEnv path("PATH", bin);
    ScopedEnv set("KORVEL_LPT1", dir / "lpt1.txt");
    Printer p;
    ASSERT_EQ(p.write("to the file"), 0);
    EXPECT_EQ(p.end_job(), 0);
    EXPECT_EQ(read_whole(dir / "lpt1.txt"), "to the file");
  }
  EXPECT_TRUE(no_child_left());
}

// Each failure leaves one note: the setting as given, the reason, the remedy.
TEST_F(CommandPrinter, FailuresLeaveANoteWithTheSettingAndTheReason) {
  struct Case {
    std::string setting;
    std::string reason;  // "" for a printout that succeeds
  };
  const Case cases[] = {
      {"/dev/korvel-no-such-lp", "cannot open /dev/korvel-no-such-lp: No such file or directory"},
      {"|false", "`false` ended with exit status 1"},
      {"|nosuchcommand-korvel",
       "`nosuchcommand-korvel` could not be found or run (exit status 127)"},
      {"|sleep 30", "`sleep 30` took nothing more for 1 s; it was ended"},
      {"/dev/full", "cannot write to /dev/full: No space left on device"},
      {"|cat > /dev/null", ""},
  };
  take_host_notes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScopedEnv lpt("KORVEL_LPT1", c.setting);
    Printer p("", 400);
    if (p.write(kPrintout) == 0) p.end_job();
    const std::vector<std::string> notes = take_host_notes();
    if (c.reason.empty()) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "korvel: LPT1 (KORVEL_LPT1=" + c.setting + "): " + c.reason +
                            "\n  Set lpt1 (or KORVEL_LPT1) to a file, such as /tmp/printout.txt, "
                            "or to |lp to print through the spooler (`lpstat -p` lists its "
                            "printers).");
  }
  struct stat st {};
  if (stat("/dev/lp0", &st) == 0) return;
  ScopedEnv lpt("KORVEL_LPT1", std::nullopt);
  ScopedEnv path("PATH", dir.path());
  Printer p;
  EXPECT_EQ(p.write(kPrintout), kDeviceTimeout);
  const std::vector<std::string> notes = take_host_notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].substr(0, notes[0].find('\n')),
            "korvel: LPT1 (lpt1 not set, default /dev/lp0): cannot start `lp`: No such file or "
            "directory; cannot open /dev/lp0: No such file or directory");
}

}  // namespace
}  // namespace korvel
