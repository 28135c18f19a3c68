#include "platform/linux/real_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/errors.h"
#include "platform/screen.h"
#include "testing/loopback_server.h"
#include "testing/real_test_support.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

using testing::seconds_now;

class RealMachineTest : public ::testing::Test {
 protected:
  ScopedEnv headless_{"KORVEL_HEADLESS", "1"};
};

TEST_F(RealMachineTest, ClockSecondsAndTimeOfDayAgree) {
  auto m = make_real_machine();
  const double s = m->clock_seconds();
  const std::string t = m->time_of_day();
  ASSERT_GE(s, 0.0);
  ASSERT_LT(s, 86400.0);
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[2], ':');
  EXPECT_EQ(t[5], ':');
  const int hh = std::stoi(t.substr(0, 2)), mm = std::stoi(t.substr(3, 2)),
            ss = std::stoi(t.substr(6, 2));
  EXPECT_LT(hh, 24);
  const double from_text = hh * 3600 + mm * 60 + ss;
  if (s > 5 && s < 86395) {
    EXPECT_NEAR(from_text, std::floor(s), 1.0) << t << " vs " << s;
  }
}

TEST_F(RealMachineTest, ClockIsFinerThanAMillisecond) {
  auto m = make_real_machine();
  double finest = 1;
  double last = m->clock_seconds();
  for (int i = 0; i < 100000 && finest > 1e-4; ++i) {
    const double now = m->clock_seconds();
    if (now > last) finest = std::min(finest, now - last);
    last = now;
  }
  EXPECT_LT(finest, 1e-3);
}

TEST_F(RealMachineTest, WaitLastsItsTimeWithoutInput) {
  auto m = make_real_machine();
  const double a = m->monotonic();
  m->wait(0.1);
  const double took = m->monotonic() - a;
  EXPECT_GE(took, 0.1);
  EXPECT_LT(took, 1.0);
  for (double nothing : {0.0, -1.0}) {
    const double b = m->monotonic();
    m->wait(nothing);
    EXPECT_LT(m->monotonic() - b, 0.05) << nothing;
  }
}

TEST_F(RealMachineTest, TerminationSignalsWakeTheWaitAndStayCaught) {
  // SIGQUIT too (Ctrl-\): its default would leave the terminal raw and CAT on.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    auto m = make_real_machine();
    EXPECT_FALSE(m->interrupted()) << sig;
    std::thread sender([sig] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      kill(getpid(), sig);
    });
    const double start = seconds_now();
    m->wait(5.0);
    const double took = seconds_now() - start;
    sender.join();
    EXPECT_LT(took, 2.0) << sig;
    EXPECT_TRUE(m->interrupted()) << sig;
    // The flag stays until the program acts on it, but a later wait still
    // sleeps its time: a loop that waits again before acting must not spin.
    const double again = seconds_now();
    m->wait(0.3);
    EXPECT_GE(seconds_now() - again, 0.25) << sig;
    EXPECT_TRUE(m->interrupted()) << sig;
  }
  auto fresh = make_real_machine();
  EXPECT_FALSE(fresh->interrupted());
}

TEST_F(RealMachineTest, AWakeFromAnotherThreadEndsOneWait) {
  auto m = make_real_machine();
  std::thread waker([&m] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m->wake();
  });
  const double start = seconds_now();
  m->wait(5.0);
  waker.join();
  EXPECT_LT(seconds_now() - start, 2.0);
  // Taken by that wait: the next sleeps its time.
  const double again = seconds_now();
  m->wait(0.3);
  EXPECT_GE(seconds_now() - again, 0.25);
  // One that came before a wait ends it at once.
  m->wake();
  const double early = seconds_now();
  m->wait(5.0);
  EXPECT_LT(seconds_now() - early, 0.5);
}

TEST_F(RealMachineTest, SignalsIgnoredAtStartStayIgnored) {
  // nohup (SIGHUP) and a shell's background job (SIGINT) hand the program an
  // ignored signal: a scan started so must outlive the terminal.
  for (int sig : {SIGHUP, SIGINT}) {
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(sig, &ignore, &before);
    {
      auto m = make_real_machine();
      kill(getpid(), sig);
      m->wait(0.05);
      EXPECT_FALSE(m->interrupted()) << sig;
      // SIGTERM is still caught.
      kill(getpid(), SIGTERM);
      m->wait(1.0);
      EXPECT_TRUE(m->interrupted()) << sig;
    }
    struct sigaction after {};
    sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << sig;
    sigaction(sig, &before, nullptr);
  }
}

TEST_F(RealMachineTest, HeadlessHasNoKeys) {
  auto m = make_real_machine();
  EXPECT_FALSE(m->next_key().has_value());
  m->wait(0.01);
  EXPECT_FALSE(m->next_key().has_value());
}

TEST_F(RealMachineTest, BrokenPrinterPipeIsAFaultNotTheEnd) {
  signal(SIGPIPE, SIG_DFL);  // the machine itself must keep SIGPIPE from killing the program
  ScopedEnv lpt("KORVEL_LPT1", "|head -c 1 > /dev/null");
  auto m = make_real_machine();
  int code = 0;
  const std::string piece(4096, 'x');
  for (int i = 0; i < 256 && code == 0; ++i) code = m->printer_write(piece);
  EXPECT_EQ(code, kDeviceFault);
}

TEST_F(RealMachineTest, DiskThroughTheMachine) {
  TempDir dir;
  auto m = make_real_machine();
  int h = 0;
  ASSERT_EQ(m->file_open_write(dir / "SCAN.TXT", h), 0);
  ASSERT_EQ(m->file_write(h, "FM\r\n"), 0);
  m->file_close(h);
  ASSERT_EQ(m->file_open_read(dir / "SCAN.TXT", h), 0);
  std::string out;
  ASSERT_EQ(m->file_read(h, 100, out), 0);
  EXPECT_EQ(out, "FM\r\n");
  EXPECT_EQ(m->file_open_read(dir / "MISSING.TXT", h), kFileNotFound);
  EXPECT_EQ(m->file_open_write(dir / "nodir/OUT.TXT", h), kPathNotFound);
}

// Runs f with stdout going to a file; returns what was written.
template <class F>
std::string captured_stdout(F&& f) {
  TempDir dir;
  const std::string path = dir / "stdout";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  f();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(RealMachineTest, TheShownPageStaysReadableAfterTheEnd) {
  Screen screen;
  screen.locate(1, 1);
  screen.print("SCAN STATUS");
  screen.locate(3, 5);
  screen.print("\xCD\xCD\xCD \x80");
  screen.locate(25, 1);
  screen.print("- last message");
  screen.select_pages(1, -1);  // writing elsewhere does not change what is shown
  screen.locate(1, 1);
  screen.print("page one");
  const std::string text = captured_stdout([&] {
    auto m = make_real_machine();
    m->show(screen);
    screen.select_pages(0, -1);
    screen.locate(24, 1);
    screen.print("- written after the last show");
  });
  const std::string rows_4_to_23(20, '\n');
  EXPECT_EQ(text, "SCAN STATUS\n\n    \u2550\u2550\u2550 \u00C7\n" + rows_4_to_23 +
                      "- written after the last show\n- last message\n");
}

TEST_F(RealMachineTest, TrailingEmptyRowsAreDropped) {
  Screen screen;
  screen.locate(2, 3);
  screen.print("- no answer from the transceiver   ");
  const std::string text = captured_stdout([&] {
    auto m = make_real_machine();
    m->show(screen);
  });
  EXPECT_EQ(text, "\n  - no answer from the transceiver\n");
  const std::string nothing = captured_stdout([&] { auto m = make_real_machine(); });
  EXPECT_EQ(nothing, "");
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

using testing::seconds_now;
using testing::TempDir;

// Ways out that the machine cannot see: std::terminate, exit() from deep inside
// a library, a fault signal. A child process with a real machine on a pty (a
// headless run, where no terminal started) dies each way; the safety net must
// have written the farewell, given the line its settings back and ended the
// printer command.
TEST(SafetyNet, AHeadlessRunThatDiesLeavesTheLineAndThePrinterAsFound) {
  struct Case {
    const char* what;
    void (*die)();
    int signal;  ///< the signal it dies of, or 0 for an exit
  };
  const Case cases[] = {
      {"std::terminate", [] { std::terminate(); }, SIGABRT},
      {"exit() from a library", [] { std::exit(3); }, 0},
      {"a fault signal", [] { raise(SIGSEGV); }, SIGSEGV},
  };
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios found{};
    tcgetattr(slave, &found);
    found.c_lflag |= ICANON | ECHO;
    tcsetattr(slave, TCSANOW, &found);
    tcgetattr(slave, &found);
    const std::string pidfile = dir / "spooler.pid";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("KORVEL_HEADLESS", "1", 1);
      setenv("KORVEL_COM1", name, 1);
      setenv("KORVEL_LPT1", ("|echo $$ > '" + pidfile + "'; exec sleep 30").c_str(), 1);
      auto m = make_real_machine();
      if (m->serial_open(1) != 0) _exit(90);
      m->set_serial_farewell(testing::kCatOff);
      if (m->printer_write("Start Time: ") != 0) _exit(91);
      // A loaded machine may take its time to start the command's shell.
      for (int i = 0; i < 1000 && access(pidfile.c_str(), F_OK) != 0; ++i) usleep(10000);
      c.die();
      _exit(92);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    }
    std::string wire;
    // The pty hands bytes on through a work queue: up to 5 s for the farewell,
    // then anything more that comes within 300 ms.
    for (pollfd p{master, POLLIN, 0};
         poll(&p, 1, wire.size() < testing::kCatOff.size() ? 5000 : 300) > 0;) {
      char buf[64];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      wire.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(wire, testing::kCatOff);
    termios now{};
    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    EXPECT_EQ(now.c_cflag, found.c_cflag);
    // The spooler got SIGTERM: it comes back here (the subreaper) and is reaped.
    const pid_t spooler = std::stoi("0" + testing::read_whole(pidfile));
    ASSERT_GT(spooler, 0);
    bool gone = false;
    for (double end = seconds_now() + 10; !gone && seconds_now() < end; usleep(10000)) {
      waitpid(spooler, nullptr, WNOHANG);
      gone = kill(spooler, 0) != 0 && errno == ESRCH;
    }
    EXPECT_TRUE(gone) << "the printer command outlived korvel";
    close(master);
    close(slave);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// SIGXFSZ is ignored, so a file past the size limit is a full disk, not the end.
TEST(SafetyNet, AFileSizeLimitIsADiskFullError) {
  ScopedEnv headless("KORVEL_HEADLESS", "1");
  TempDir dir;
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  {
    auto m = make_real_machine();
    rlimit small = before;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int h = 0;
    ASSERT_EQ(m->file_open_write(dir / "SCAN.TXT", h), 0);
    EXPECT_EQ(m->file_write(h, "145.010    3      20   45\r\n"), kDiskFull);
    m->file_close(h);
    setrlimit(RLIMIT_FSIZE, &before);
  }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// Ctrl-C while a printout waits on a spooler that takes nothing: the printer
// gives up at once (the program must get to its end), and the command is gone.
TEST(RealPrinterAndSignals, AnEndingSignalCutsAPrinterWaitShort) {
  testing::ScopedEnv headless("KORVEL_HEADLESS", "1");
  struct Case {
    const char* what;
    std::string printout;  ///< short: waits at the job's end; long: waits in a write
  };
  const Case cases[] = {{"at the end of the job", "Start Time: 12:00:00\r\n"},
                        {"in a write", std::string(1 << 20, 'x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedEnv lpt("KORVEL_LPT1", "|sleep 30");
    auto m = make_real_machine();
    std::thread sender([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(getpid(), SIGINT);
    });
    const double start = testing::seconds_now();
    int code = m->printer_write(c.printout);
    if (code == 0) code = m->printer_end_job();
    const double took = testing::seconds_now() - start;
    sender.join();
    EXPECT_EQ(code, kDeviceTimeout);
    EXPECT_LT(took, 3.0) << "the not-ready time is 10 s";
    EXPECT_TRUE(m->interrupted());
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "no child left";
  }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The same for COM1 as a raw TCP stream (tcp:HOST:PORT, a serial server at the
// far end): the farewell goes down the stream before the process dies.
TEST(SafetyNet, ACrashOnATcpLineStillSendsTheFarewell) {
  testing::LoopbackServer server;
  ASSERT_GT(server.port(), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("KORVEL_HEADLESS", "1", 1);
    setenv("KORVEL_COM1", ("tcp:" + server.address()).c_str(), 1);
    auto m = make_real_machine();
    if (m->serial_open(1) != 0) _exit(90);
    m->set_serial_farewell(testing::kCatOff);
    if (m->serial_write(testing::kCatOn) != 0) _exit(91);
    std::terminate();
  }
  ASSERT_TRUE(server.accept_line());
  const std::string got = server.receive(testing::kCatOn + testing::kCatOff);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_EQ(got, testing::kCatOn + testing::kCatOff);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

volatile sig_atomic_t profiler_ticks = 0;

// A signal that already has a handler when the machine starts (a profiler's
// SIGPROF) keeps it: it neither ends korvel nor loses its owner.
TEST_F(RealMachineTest, ASignalWithAHandlerOfItsOwnKeepsIt) {
  struct sigaction mine {
  }, before{};
  mine.sa_handler = [](int) { profiler_ticks = profiler_ticks + 1; };
  sigemptyset(&mine.sa_mask);
  sigaction(SIGPROF, &mine, &before);
  {
    auto m = make_real_machine();
    raise(SIGPROF);
    m->wait(0.05);
    EXPECT_FALSE(m->interrupted());
    EXPECT_EQ(profiler_ticks, 1);
    raise(SIGUSR2);  // at its default: the machine's, an ending signal
    m->wait(1.0);
    EXPECT_TRUE(m->interrupted());
  }
  struct sigaction after {};
  sigaction(SIGPROF, nullptr, &after);
  EXPECT_EQ(after.sa_handler, mine.sa_handler);
  sigaction(SIGPROF, &before, nullptr);
}

}  // namespace
}  // namespace korvel
