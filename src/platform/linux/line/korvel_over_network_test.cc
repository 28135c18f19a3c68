// The korvel program itself on COM1 values that reach over the network: what
// the operator sees on the screen and on standard error, with a gqrx-protocol
// server of the test's own whose squelch and signals the test sets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testing/gqrx_server.h"
#include "testing/loopback_server.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::GqrxServer;
using testing::read_whole;
using testing::seconds_now;
using testing::TempDir;

/// korvel run headless in a directory of its own with COM1 set to a value.
class KorvelRun {
 public:
  KorvelRun(const TempDir& dir, const std::string& com1, const std::string& arguments)
      : out_(dir / "stdout.txt"), err_(dir / "stderr.txt") {
    std::vector<std::string> env = {"KORVEL_HEADLESS=1", "KORVEL_COM1=" + com1};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      if (v.rfind("KORVEL_", 0) != 0) env.push_back(v);
    }
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string korvel = testing::built_program("korvel");
    std::string args = arguments;
    char* argv[] = {const_cast<char*>(korvel.c_str()), args.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    if (posix_spawn(&pid_, korvel.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~KorvelRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }
  /// Waits up to `seconds` for the end; the exit status, or -1.
  int wait_end(double seconds) {
    const double end = seconds_now() + seconds;
    while (pid_ > 0 && seconds_now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  /// SIGTERM (the ESC path: CAT off, exit 0) and the exit status.
  int stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return wait_end(5);
  }
  /// The last page, as left on standard output.
  std::string screen() const { return read_whole(out_); }
  std::string errors() const { return read_whole(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
};

/// Waits up to `seconds` for `done`.
template <class F>
bool eventually(double seconds, F done) {
  const double end = seconds_now() + seconds;
  while (!done()) {
    if (seconds_now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

/// A COM1 value and what standard error says of it.
struct LineCase {
  std::string value;
  std::string note;
};

/// Runs korvel on plan.dat/1 with COM1 set to `value`, which it cannot open:
/// korvel ends with status 1 showing `screen`. Its standard error.
std::string errors_of_failed_open(const TempDir& dir, const std::string& value,
                                  const std::string& screen) {
  KorvelRun korvel(dir, value, "plan.dat/1");
  EXPECT_EQ(korvel.wait_end(10), 1) << value;
  EXPECT_EQ(korvel.screen(), screen) << value;
  return korvel.errors();
}

// Three channels in narrow FM: a strong and a weak signal above the squelch,
// one below it.
class GqrxRun : public ::testing::Test {
 protected:
  GqrxRun() {
    std::ofstream(dir_ / "plan.dat") << "FMN\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n";
    gqrx_.squelch(-80);
    gqrx_.signal(145'100'000, -70);  // 30 % of -100..0 dBFS
    gqrx_.signal(145'250'000, -85);  // below the squelch
    gqrx_.signal(145'400'000, -20);  // 80 %
  }
  /// True once korvel has tuned the last channel `passes` times and moved on
  /// (a hit there is logged before the test stops the program).
  bool passes_done(int passes) {
    if (!eventually(20, [&] { return gqrx_.count("F 145400000") >= passes; })) return false;
    const int first = gqrx_.count("F 145100000");
    return eventually(5, [&] { return gqrx_.count("F 145100000") > first; });
  }
  TempDir dir_;
  GqrxServer gqrx_;
};

TEST_F(GqrxRun, SignalsAboveTheSquelchAreLoggedWithTheirStrength) {
  KorvelRun korvel(dir_, "gqrx:" + gqrx_.address(), "plan.dat/1");
  ASSERT_TRUE(korvel.running());
  ASSERT_TRUE(passes_done(3)) << korvel.screen() << korvel.errors();
  EXPECT_EQ(korvel.stop(), 0);
  const std::string screen = korvel.screen();
  EXPECT_TRUE(std::regex_search(screen, std::regex("\n 145\\.100  [0-9]+ +30   30 "))) << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("\n 145\\.400  [0-9]+ +80   80 "))) << screen;
  EXPECT_FALSE(std::regex_search(screen, std::regex("\n 145\\.250  "))) << screen;
  EXPECT_EQ(korvel.errors(), "");
  // gqrx has no FMN: its FM with the narrow passband; squelch asked as two levels.
  EXPECT_GE(gqrx_.count("M FM 5000"), 1);
  EXPECT_EQ(gqrx_.count("M FMN 0"), 0);
  EXPECT_GE(gqrx_.count("l SQL"), 9);
}

TEST_F(GqrxRun, ASlowServerTakesTheNoReplyPathAndTheScanGoesOn) {
  KorvelRun korvel(dir_, "gqrx:" + gqrx_.address(), "plan.dat/1");
  ASSERT_TRUE(passes_done(1)) << korvel.screen() << korvel.errors();
  gqrx_.level_delay_ms(700);  // later than the program's 0.5 s
  const int tuned = gqrx_.count("F 145100000");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(korvel.wait_end(0.1), -1) << "korvel ended on a slow server: " << korvel.screen();
  // The scan went on tuning through the slow answers, and logs again once they are quick.
  EXPECT_GT(gqrx_.count("F 145100000"), tuned);
  gqrx_.level_delay_ms(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the late answers go out
  const int before = gqrx_.count("F 145400000");
  EXPECT_TRUE(passes_done(before + 2)) << korvel.screen();
  EXPECT_EQ(korvel.stop(), 0);
  EXPECT_TRUE(std::regex_search(korvel.screen(), std::regex("\n 145\\.400  [0-9]+ +80   80 ")))
      << korvel.screen();
}

TEST(KorvelOverNetwork, AServerThatCannotBeReachedShowsTheMissingDeviceError) {
  TempDir dir;
  std::ofstream(dir / "plan.dat") << "FM\r\n100\r\n145.100\r\n";
  KorvelRun missing(dir, "/dev/korvel-no-such-tty", "plan.dat/1");
  ASSERT_EQ(missing.wait_end(10), 1);
  const std::string missing_screen = missing.screen();
  ASSERT_NE(missing_screen.find("Device unavailable"), std::string::npos) << missing_screen;

  testing::LoopbackServer closed;
  const std::string refused = closed.address();
  closed.close_listener();
  const LineCase cases[] = {
      {"tcp:" + refused, "korvel: COM1 (KORVEL_COM1=tcp:" + refused +
                             "): cannot connect to 127.0.0.1 port " +
                             std::to_string(closed.port()) + ": Connection refused\n"},
      {"rigctld:" + refused,
       "korvel: COM1 (KORVEL_COM1=rigctld:" + refused + "): cannot connect to "},
      {"gqrx:" + refused, "korvel: COM1 (KORVEL_COM1=gqrx:" + refused +
                              "): cannot connect to 127.0.0.1 port " +
                              std::to_string(closed.port()) + ": Connection refused\n"},
  };
  for (const LineCase& c : cases) {
    const std::string errors = errors_of_failed_open(dir, c.value, missing_screen);
    EXPECT_EQ(errors.rfind(c.note, 0), 0u) << errors;
  }
}

TEST(KorvelOverNetwork, ABadValueIsNamedBeforeAnythingIsSent) {
  TempDir dir;
  std::ofstream(dir / "plan.dat") << "FM\r\n100\r\n145.100\r\n";
  const LineCase cases[] = {
      {"tcp:", "korvel: COM1 (KORVEL_COM1=tcp:): tcp: needs HOST:PORT, as in tcp:shack-pi:3001\n"},
      {"rigctld:localhost:notaport",
       "korvel: COM1 (KORVEL_COM1=rigctld:localhost:notaport): rigctld: the port \"notaport\" is "
       "not 1..65535, as in rigctld:localhost or rigctld:shack-pi:4532\n"},
      {"serial:/dev/ttyS0",
       "korvel: COM1 (KORVEL_COM1=serial:/dev/ttyS0): unknown kind of line \"serial:\"; use a "
       "device path, tcp:HOST:PORT, rigctld:HOST[:PORT] or gqrx:HOST[:PORT]\n"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(
        errors_of_failed_open(
            dir, c.value, "Korvel Version 1.7\nBad file name\nHit any key to return to system\n"),
        c.note);
  }
}

}  // namespace
}  // namespace korvel
