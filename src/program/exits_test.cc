// The real korvel, headless, scanning a file against the simulated radio on a
// pseudo-terminal of the test's own: every signal that would end it leaves the
// serial line as it was found and the radio out of CAT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/transceiver.h"
#include "testing/real_test_support.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// The radio on the master side of a pty; the test keeps the slave open with
/// settings of its own, so that what korvel leaves behind can be compared.
class RadioOnPty {
 public:
  RadioOnPty() {
    char name[256] = {};
    EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    termios m{};
    tcgetattr(master_, &m);
    cfmakeraw(&m);
    tcsetattr(master_, TCSANOW, &m);
    // A line as korvel would never leave it: canonical, 9600 baud; no echo, so
    // that replies still under way when korvel has gone do not come back as PC bytes.
    tcgetattr(slave_, &found_);
    found_.c_lflag |= ICANON | ISIG;
    found_.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    cfsetspeed(&found_, B9600);
    tcsetattr(slave_, TCSANOW, &found_);
    tcgetattr(slave_, &found_);
    EXPECT_EQ(pipe(wake_), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~RadioOnPty() {
    stop_ = true;
    (void)!write(wake_[1], "x", 1);
    thread_.join();
    for (int fd : {master_, slave_, wake_[0], wake_[1]}) close(fd);
  }
  const std::string& path() const { return path_; }
  long tunes() const { return tunes_; }
  std::string wire() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wire_;
  }
  /// True when the slave has its settings from before korvel opened it.
  bool line_as_found() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_iflag == found_.c_iflag && now.c_oflag == found_.c_oflag &&
           now.c_cflag == found_.c_cflag && now.c_lflag == found_.c_lflag &&
           cfgetospeed(&now) == cfgetospeed(&found_);
  }

 private:
  void serve() {
    sim::Transceiver radio;
    const double start = seconds_now();
    while (!stop_) {
      pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(p, 2, 1000) <= 0 || p[1].revents != 0) continue;
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        wire_.append(buf, static_cast<std::size_t>(n));
      }
      std::string reply;
      for (const sim::Emission& e : radio.receive(std::string_view(buf, n), seconds_now() - start))
        reply += e.byte;
      if (!reply.empty()) (void)!write(master_, reply.data(), reply.size());
      tunes_ = radio.tunes();
    }
  }

  int master_ = -1, slave_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_;
  termios found_{};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> tunes_{0};
  std::mutex mutex_;
  std::string wire_;
};

/// Starts korvel headless on a file scan of two frequencies, on the radio's line.
pid_t start_korvel(const RadioOnPty& radio, const TempDir& dir) {
  { std::ofstream(dir / "scan.dat") << "FM\r\n100\r\n145.000\r\n145.025\r\n"; }
  const std::string korvel = std::string(KORVEL_BINARY_DIR) + "/korvel";
  const std::string arg = dir / "scan.dat/1";
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("KORVEL_", 0) != 0) env_text.push_back(v);
  }
  env_text.push_back("KORVEL_COM1=" + radio.path());
  env_text.push_back("KORVEL_HEADLESS=1");
  std::vector<char*> env;
  env.reserve(env_text.size() + 1);
  for (std::string& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir / "out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const char* argv[] = {"korvel", arg.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, korvel.c_str(), &actions, nullptr, const_cast<char* const*>(argv),
                  env.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/// Waits up to `seconds` for the process; its wait status, or -1 (then it is killed).
int wait_status(pid_t pid, double seconds) {
  const double end = seconds_now() + seconds;
  int status = 0;
  while (seconds_now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(Exits, EverySignalThatEndsKorvelLeavesTheLineAndTheRadioAsFound) {
  struct Case {
    const char* name;
    int sig;
    bool ends_as_esc;  ///< else it dies of the signal, after the safety net
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, true}, {"SIGUSR1", SIGUSR1, true},     {"SIGUSR2", SIGUSR2, true},
      {"SIGALRM", SIGALRM, true}, {"SIGVTALRM", SIGVTALRM, true}, {"SIGRTMIN", SIGRTMIN, true},
      {"SIGPWR", SIGPWR, true},   {"SIGSEGV", SIGSEGV, false},    {"SIGABRT", SIGABRT, false},
      {"SIGBUS", SIGBUS, false},  {"SIGFPE", SIGFPE, false},      {"SIGILL", SIGILL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RadioOnPty radio;
    TempDir dir;
    const pid_t pid = start_korvel(radio, dir);
    ASSERT_GT(pid, 0);
    const double end = seconds_now() + 10;
    while (radio.tunes() < 3 && seconds_now() < end) usleep(10000);
    ASSERT_GE(radio.tunes(), 3) << read_whole(dir / "out");
    kill(pid, c.sig);
    const int status = wait_status(pid, 10);
    ASSERT_NE(status, -1) << "korvel did not end";
    if (c.ends_as_esc) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    }
    // The radio reads the rest of the line before the test looks.
    std::string wire;
    for (int i = 0; i < 50; ++i) {
      wire = radio.wire();
      if (wire.size() >= kCatOff.size() && wire.substr(wire.size() - kCatOff.size()) == kCatOff)
        break;
      usleep(10000);
    }
    ASSERT_GE(wire.size(), kCatOff.size());
    EXPECT_EQ(wire.substr(wire.size() - kCatOff.size()), kCatOff) << "CAT off last";
    EXPECT_EQ(wire.find(kCatOff), wire.size() - kCatOff.size()) << "CAT off once";
    EXPECT_TRUE(radio.line_as_found()) << "the serial line's settings are back";
  }
}

}  // namespace
}  // namespace korvel
