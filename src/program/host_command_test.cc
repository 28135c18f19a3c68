/*
 * Checks the early answers at two levels. The in-process tests call answer_host_command with
 * memory streams and compare its status and both texts, while the program tests run the built
 * binary on a pseudo-terminal, where stray screen output would show among the captured bytes. The
 * fixture points XDG_CONFIG_HOME at a temporary directory, so a test can supply its own
 * configuration file. The usage text is also held against the setting table, the manual and the
 * README.
 */
#include "program/host_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/host/setting_help.h"
#include "platform/linux/host/setting_table.h"
#include "platform/linux/host/settings.h"
#include "testing/real_test_support.h"
#include "testing/setting_mentions.h"

namespace korvel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

struct Answer {
  std::optional<int> status;
  std::string out, err;
};

Answer ask(std::vector<const char*> args) {
  // The program name goes first, as in a real argv: ask({"/1"}) gives argc 2, and ask({}) gives
  // argc 1, which passes by the option check.
  args.insert(args.begin(), "korvel");
  char *out_buf = nullptr, *err_buf = nullptr;
  std::size_t out_len = 0, err_len = 0;
  std::FILE* out = open_memstream(&out_buf, &out_len);
  std::FILE* err = open_memstream(&err_buf, &err_len);
  Answer a;
  a.status = answer_host_command(static_cast<int>(args.size()), args.data(), out, err);
  // A memory stream's buffer pointer and length are valid only after a flush or close, so both
  // streams are closed before the copies are made. The buffers then belong to the caller and are
  // freed below.
  std::fclose(out);
  std::fclose(err);
  a.out.assign(out_buf, out_len);
  a.err.assign(err_buf, err_len);
  std::free(out_buf);
  std::free(err_buf);
  return a;
}

class HostCommand : public ::testing::Test {
 protected:
  // The override has to end before the reload; the other way round, load_settings would read this
  // test's directory again and its values would carry over into later tests. The directory itself
  // still exists here, since members are destroyed after this body.
  ~HostCommand() override {
    xdg_.reset();
    load_settings();
  }
  void write_config(const std::string& text) {
    // The result is not checked: a second call finds the directory already there, and the stream
    // replaces the old file.
    mkdir((dir_ / "korvel").c_str(), 0755);
    std::ofstream(dir_ / "korvel/korvel.conf") << text;
  }
  TempDir dir_;
  // Declared after dir_ because its initializer uses the path; optional so that the destructor can
  // end it early.
  std::optional<ScopedEnv> xdg_{std::in_place, "XDG_CONFIG_HOME", dir_.path()};
};

TEST_F(HostCommand, OnlyAWholeCommandLineOfAnOptionIsAnswered) {
  struct Case {
    std::vector<const char*> args;
    std::optional<int> status;
    std::string out_starts;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: korvel /1 "},
      {{"-h"}, 0, "Usage: korvel /1 "},
      {{"--version"}, 0, "korvel " KORVEL_VERSION "\n"},
      {{"--help", "/1"}, std::nullopt, ""},  // the program's own command line
      {{"/1"}, std::nullopt, ""},
      {{"?"}, std::nullopt, ""},  // the help pages are the program's
      {{"-h/1"}, std::nullopt, ""},
      {{}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const Answer a = ask(c.args);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.out.substr(0, c.out_starts.size()), c.out_starts);
    // An empty out_starts matches any output in the prefix comparison above, so silence needs this
    // check of its own.
    if (!c.status) {
      EXPECT_EQ(a.out, "");
    }
    EXPECT_EQ(a.err, "");
  }
}

TEST_F(HostCommand, UsageNamesTheFormsTheSettingsAndTheManual) {
  const std::string usage = usage_text();
  for (const char* part : {"korvel /1", "korvel FILE/1", "korvel '?'", "KORVEL_COM1", "com2",
                           "lpt1", "journal", "korvel.conf", "man korvel"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // Measures each line without its newline: 80 characters pass, 81 fail.
  for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

TEST_F(HostCommand, EveryScanKeyIsInTheUsageTheManualAndTheReadme) {
  struct KeyDoc {
    const char* usage;   ///< in --help's keys paragraph, its lines joined
    const char* manual;  ///< the tag line of its paragraph under KEYS
    const char* readme;  ///< the start of its row of the README's table
  };
  // The manual and README patterns include the line breaks or cell borders around a key, so a
  // one-letter key such as s cannot match a letter inside a word.
  const KeyDoc keys[] = {
      {"ESC quit", "\n.B ESC\n", "\n| ESC |"},
      {"PgUp/PgDn flip", "\n.BR PgUp \", \" PgDn\n", "\n| PgUp / PgDn |"},
      {"s text table", "\n.B s\n", "\n| s |"},
      {"w comma-delimited", "\n.B w\n", "\n| w |"},
      {"f FT7361", "\n.B f\n", "\n| f |"},
      {"y scan file", "\n.B y\n", "\n| y |"},
      {"p print", "\n.B p\n", "\n| p |"},
      {"l lock out the latest hit", "\n.B l\n", "\n| l |"},
      {"n end a hold", "\n.B n\n", "\n| n |"},
  };
  std::string usage = usage_text();
  // With line breaks turned into blanks, a phrase is found even where the paragraph wraps inside
  // it.
  std::replace(usage.begin(), usage.end(), '\n', ' ');
  const std::string manual = testing::source_file("docs/man/korvel.1.in");
  const std::string_view manual_keys = testing::section(manual, ".SH KEYS", ".SH ");
  const std::string readme = testing::source_file("README.md");
  const std::string_view readme_keys = testing::section(readme, "## Keys", "## ");
  // An empty section would make each search below fail, so a lost heading is reported once, here.
  ASSERT_FALSE(manual_keys.empty());
  ASSERT_FALSE(readme_keys.empty());
  for (const KeyDoc& k : keys) {
    EXPECT_NE(usage.find(k.usage), std::string::npos) << k.usage;
    EXPECT_NE(manual_keys.find(k.manual), std::string::npos) << k.manual;
    EXPECT_NE(readme_keys.find(k.readme), std::string::npos) << k.readme;
  }
}

TEST_F(HostCommand, UsageListsEverySettingOfTheTable) {
  // Comparing with an empty list makes a failure print the missing settings by name; the second
  // check wants the generated block word for word.
  EXPECT_EQ(testing::settings_not_in(usage_text(), setting_table(), testing::help_lists),
            std::vector<std::string>{});
  EXPECT_NE(std::string(usage_text()).find(settings_help_block(setting_table())),
            std::string::npos);
}

TEST_F(HostCommand, BadConfigurationFileEndsWithItsLineBeforeAnythingStarts) {
  write_config("com1 = /dev/ttyUSB0\ncom1 /dev/ttyUSB1\n");
  const Answer a = ask({"/1"});
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.err, "korvel: " + (dir_ / "korvel/korvel.conf") +
                       ", line 2: no \"=\" in \"com1 /dev/ttyUSB1\" (write key = value)\n");
  // The option is answered before load_settings is reached, so the faulty file still in place has
  // no effect.
  EXPECT_EQ(ask({"--version"}).status, 0) << "--version answers even so";
}

/// Runs build/korvel on a pseudo-terminal; what it wrote there, and its exit status.
std::pair<std::string, int> run_on_terminal(const char* arg,
                                            const char* config_home = "/nonexistent") {
  const std::string program = testing::built_program("korvel");
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  // The variables are set in the child alone, so the test process keeps its own environment.
  // Nothing can exist below /dev/null, which makes the port name one that cannot be opened.
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("KORVEL_COM1", "/dev/null/no-port", 1);
    setenv("XDG_CONFIG_HOME", config_home, 1);
    execl(program.c_str(), "korvel", arg, static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit leaves without flushing the stdio buffers copied from the
    // test process.
    _exit(127);
  }
  std::string seen;
  char buf[4096];
  // The output is drained before waitpid, because a child blocked on a full terminal buffer would
  // never exit. On Linux the read fails once the child's side is closed, which ends the loop just
  // as a zero would.
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) seen.append(buf, n);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return {seen, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(HostCommandProgram, HelpAndVersionOnATerminalWriteOnlyTheirText) {
  const auto [help, help_status] = run_on_terminal("--help");
  EXPECT_EQ(help_status, 0);
  std::string expected;
  // The terminal turns each newline into a carriage return and newline, so the expected text is
  // converted the same way.
  for (const char* p = usage_text(); *p; ++p)
    expected += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
  EXPECT_EQ(help, expected) << "no screen drawn, no port message";

  const auto [version, version_status] = run_on_terminal("--version");
  EXPECT_EQ(version_status, 0);
  EXPECT_EQ(version, "korvel " KORVEL_VERSION "\r\n");
}

TEST(HostCommandProgram, BadConfigurationFileStopsBeforeTheScreen) {
  TempDir dir;
  mkdir((dir / "korvel").c_str(), 0755);
  std::ofstream(dir / "korvel/korvel.conf") << "# shack\ncom1 = /dev/ttyUSB0\nbaud = 4800\n";
  const auto [seen, status] = run_on_terminal("/1", dir.path().c_str());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(seen, "korvel: " + (dir / "korvel/korvel.conf") + ", line 3: unknown key \"baud\" " +
                      testing::known_keys_note() + "\r\n")
      << "no screen drawn, no port opened";
}

}  // namespace
}  // namespace korvel
