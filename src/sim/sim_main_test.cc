// ft736r-sim as a program: its options, the command it runs on the line, and
// the exit status it passes on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/real_test_support.h"

namespace korvel::sim {
namespace {

namespace fs = std::filesystem;

// A status of -1 is left when the shell could not be started; it equals no status the tests
// expect.
struct SimRun {
  int status = -1;  ///< exit status, 128 + signal when killed
  std::string output;
};

/// Runs ft736r-sim with the given arguments (shell words), output and errors together.
SimRun sim(const std::string& args) {
  // The string goes through a shell as it stands, so callers quote whatever the outer shell must
  // leave alone. The closing 2>&1 puts the simulator's error messages in the same output the tests
  // search.
  const std::string cmd = korvel::testing::built_program("ft736r-sim") + " " + args + " 2>&1";
  SimRun run;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) run.output += buf;
  const int w = pclose(p);
  // A simulator killed by a signal gives the same number whether the shell reports it as an exit
  // status or dies by the signal itself: signal 15 becomes 143 both ways.
  run.status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
  return run;
}

// A command that plays the PC: CAT on, then one query, and prints the reply in hex.
std::string ask(const char* query_opcode_octal, const char* com = "KORVEL_COM1") {
  // Single quotes keep the outer shell from expanding the variable; the inner sh does it, in the
  // environment the simulator gives it. Descriptor 3 is open both ways, so the reply is read from
  // the line the query went out on. The octal bytes are two frames: 20 20 20 20 00 for CAT on,
  // then 20 20 20 20 and the opcode, where 347 is E7 and 367 is F7. dd stops after five bytes, or
  // after one second when fewer come.
  return std::string("-- sh -c 'exec 3<>\"$") + com +
         "\"; printf \"\\040\\040\\040\\040\\000\\040\\040\\040\\040\\" + query_opcode_octal +
         "\" >&3; timeout 1 dd bs=1 count=5 status=none <&3 | od -An -tx1'";
}

struct SimMainTest : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(access(korvel::testing::built_program("ft736r-sim").c_str(), X_OK), 0)
        << "build the ft736r-sim target";
  }
};

TEST_F(SimMainTest, CommandTalksToTheRadioOnItsLine) {
  EXPECT_EQ(sim(ask("347")).output, " 00 00 00 00 00\n");  // squelch closed on 145.000 MHz
  // The fixed meter byte comes back five times in hex: 205 is 12 * 16 + 13, hence cd.
  EXPECT_EQ(sim("--smeter-byte 205 " + ask("367")).output, " cd cd cd cd cd\n");
  EXPECT_EQ(sim("--com 2 --smeter-byte 7 " + ask("367", "KORVEL_COM2")).output,
            " 07 07 07 07 07\n");
  EXPECT_EQ(sim("--no-reply " + ask("347")).output, "");
  EXPECT_EQ(sim("--short-reply 3 " + ask("347")).output, " 00 00 00\n");
}

TEST_F(SimMainTest, ExitsWithTheCommandsStatus) {
  struct Case {
    std::string command;
    int status;
  };
  // The quotes leave $$ to the inner shell, which kills itself. 127 is the shell's customary
  // status for a command that is not found.
  for (const Case& c :
       {Case{"true", 0}, Case{"sh -c 'exit 3'", 3}, Case{"sh -c 'kill -TERM $$'", 128 + 15},
        Case{"/nonexistent/korvel", 127}}) {
    EXPECT_EQ(sim("-- " + c.command).status, c.status) << c.command;
  }
}

TEST_F(SimMainTest, HangUpEndsTheLineButNotTheWaitForTheCommand) {
  // After the reply the line drops: the command's next read ends, and it goes on to exit 4.
  const SimRun run =
      sim("--hangup-after 2 -- sh -c 'exec 3<>\"$KORVEL_COM1\"; "
          "printf \"\\040\\040\\040\\040\\000\\040\\040\\040\\040\\347\" >&3; "
          "timeout 1 dd bs=1 count=5 status=none <&3 | od -An -tx1; timeout 5 head -c 1 <&3; echo "
          "\" rest $?\"; exit 4'");
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.output.substr(0, 16), " 00 00 00 00 00\n") << run.output;
  // timeout exits with 124 when it has to stop its command, so "rest 124" would mean that head
  // waited the full five seconds.
  EXPECT_EQ(run.output.find("rest 124"), std::string::npos) << "the read was not ended";
}

TEST_F(SimMainTest, LogFileRecordsTheFrames) {
  const korvel::testing::TempDir dir;
  const std::string log = dir / "frames.log";
  sim("--log " + log + " " + ask("347"));
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  const auto cat_on = s.find("cat-on");
  const auto query = s.find("squelch-query");
  const auto reply = s.find("reply squelch closed");
  EXPECT_NE(cat_on, std::string::npos) << s;
  EXPECT_LT(cat_on, query) << s;
  EXPECT_LT(query, reply) << s;
  EXPECT_NE(s.find("20 20 20 20 E7\n"), std::string::npos) << s;
}

TEST_F(SimMainTest, BadOptionsAreRefusedWithAReason) {
  const korvel::testing::TempDir dir;
  const fs::path band = dir / "bad.band";
  // The unnamed stream closes at the end of the statement, so the file is written out before the
  // program reads it. Its second line lacks the duty field, hence the :2: in the expected message.
  std::ofstream(band) << "# fine\n145.5 80\n";
  struct Case {
    std::string args;
    std::string message;
  };
  for (const Case& c : {
           Case{"--short-reply 7 -- true", "--short-reply needs a number from 1 to 4, not '7'"},
           Case{"--seed x -- true", "--seed needs a number"},
           Case{"--com 3 -- true", "--com needs a number from 1 to 2"},
           Case{"--delay", "--delay needs a value"},
           Case{"--frobnicate -- true", "unknown option '--frobnicate'"},
           Case{"stray -- true", "unknown option 'stray'"},  // options come first
           Case{"--", "no command after --"},
           Case{"--band " + band.string() + " -- true", band.string() + ":2: expected"},
           Case{"--band /nonexistent.band -- true", "/nonexistent.band: cannot be read"},
       }) {
    const SimRun run = sim(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << ": " << run.output;
  }
}

TEST_F(SimMainTest, HelpAndBuiltInBand) {
  const SimRun help = sim("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--band FILE", "--seed N", "--delay MS", "--log FILE", "--no-reply",
                             "--short-reply N", "--garbage", "--latency MS", "--silent-after N",
                             "--hangup-after N", "frequency_MHz strength_percent duty_percent"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  const SimRun band = sim("--print-band");
  EXPECT_EQ(band.status, 0);
  EXPECT_NE(band.output.find("145.500"), std::string::npos) << band.output;
}

}  // namespace
}  // namespace korvel::sim
