// Cross-check of ft736r-sim against Hamlib's rigctl, an independent implementation
// of the FT-736R's CAT protocol: what rigctl sends, the simulator must decode,
// and what the simulator answers, rigctl must read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cat/smeter_curve.h"
#include "sim/band.h"
#include "testing/real_test_support.h"

namespace korvel::sim {
namespace {

namespace fs = std::filesystem;

std::string find_rigctl() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / "rigctl";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// ft736r-sim running without a command, serving its line until it is stopped.
struct Simulator {
  pid_t pid = -1;
  std::string line;

  explicit Simulator(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // The first line of its output is the path of its line.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
  }
  /// SIGTERM, and the exit status.
  int stop() {
    if (pid < 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  ~Simulator() { stop(); }
};

std::string output_of(const std::string& cmd) {
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

/// Hamlib's model number of the FT-736R, from its list of models ("1010" in Hamlib 4).
std::string ft736r_model(const std::string& rigctl_path) {
  std::istringstream list(output_of(rigctl_path + " -l 2>/dev/null"));
  std::string row;
  while (std::getline(list, row)) {
    if (row.find(" FT-736R ") == std::string::npos) continue;
    std::istringstream fields(row);
    std::string model;
    fields >> model;
    return model;
  }
  return "";
}

/// Runs rigctl on the line with the given commands; its standard output.
std::string rigctl(const std::string& rigctl_path, const std::string& model,
                   const std::string& line, const std::string& commands) {
  return output_of(rigctl_path + " -m " + model + " -r " + line + " -s 4800 " + commands +
                   " 2>/dev/null");
}

/// True when `needles` occur in `haystack` in this order.
bool in_order(const std::string& haystack, const std::vector<std::string>& needles) {
  std::size_t at = 0;
  for (const auto& n : needles) {
    at = haystack.find(n, at);
    if (at == std::string::npos) return false;
    at += n.size();
  }
  return true;
}

TEST(RigctlCrossCheck, SimulatorAndHamlibAgree) {
  const std::string rigctl_path = find_rigctl();
  if (rigctl_path.empty()) {
    if (std::getenv("CI")) FAIL() << "rigctl is not installed (Debian package libhamlib-utils)";
    GTEST_SKIP() << "rigctl is not installed (Debian package libhamlib-utils)";
  }
  const std::string model = ft736r_model(rigctl_path);
  ASSERT_FALSE(model.empty()) << "rigctl -l lists no FT-736R";
  const fs::path sim = fs::path(korvel::testing::built_program("ft736r-sim"));
  ASSERT_EQ(access(sim.c_str(), X_OK), 0) << sim << " is missing: build the ft736r-sim target";

  const korvel::testing::TempDir dir;
  const fs::path band = dir / "scene.band";
  const fs::path log = dir / "frames.log";
  // 145.010 and 1296.100 MHz are always on, 435.000 MHz is quiet.
  std::ofstream(band) << "145.010 50 100 5\n1296.100 90 100 5\n433.500 70 100 12.5\n";

  Simulator radio({sim.string(), "--band", band.string(), "--log", log.string()});
  ASSERT_GT(radio.pid, 0);
  ASSERT_EQ(radio.line.rfind("/dev/pts/", 0), 0u) << radio.line;

  struct Case {
    std::string commands;
    std::vector<std::string> decoded;  // in the frame log, in order
    std::string printed;               // what rigctl prints
  };
  const auto raw = [](double percent) { return std::to_string(smeter_byte_nearest(percent)); };
  const std::vector<Case> cases = {
      {"F 145010000 M FM 0 get_dcd l RAWSTR",
       {"cat-on", "set-frequency 145.010000 MHz", "mode FM", "squelch-query", "reply squelch open",
        "smeter-query", "reply smeter", "cat-off"},
       "1\n" + raw(50) + "\n"},
      {"F 435000000 M USB 0 get_dcd",
       {"cat-on", "set-frequency 435.000000 MHz", "mode USB", "squelch-query",
        "reply squelch closed", "cat-off"},
       "0\n"},
      {"F 1296100000 M LSB 0 get_dcd l RAWSTR",
       {"cat-on", "set-frequency 1296.100000 MHz", "mode LSB", "squelch-query",
        "reply squelch open", "smeter-query", "cat-off"},
       "1\n" + raw(90) + "\n"},
      {"M CW 0 F 433500000 get_dcd", {"mode CW", "set-frequency 433.500000 MHz"}, "1\n"},
  };
  std::size_t log_seen = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(rigctl(rigctl_path, model, radio.line, c.commands), c.printed) << c.commands;
    // rigctl may end before the simulator has read its last frame.
    std::string frames;
    for (int i = 0; i < 200; ++i) {
      frames = read_file(log).substr(log_seen);
      if (in_order(frames, c.decoded)) break;
      usleep(10'000);
    }
    log_seen += frames.size();
    EXPECT_TRUE(in_order(frames, c.decoded)) << c.commands << "\n" << frames;
    EXPECT_EQ(frames.find("discarded"), std::string::npos) << frames;
    EXPECT_EQ(frames.find("ignored"), std::string::npos) << frames;
  }
  const int status = radio.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace korvel::sim
