// korvel-report's outputs on a real file system: whole or not at all, through
// links, with the mode of the file they replace.
#include "report/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/real_test_support.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::read_whole;
using testing::TempDir;
using testing::write_file;

/// The names in `dir`, sorted.
std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  // The iterator skips only "." and "..", so a leftover hidden file such as ".s.txt.abc" is listed
  // too and fails the comparisons.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// A writer that puts `text` in the file and then reports `error`.
std::function<std::string(const std::string&)> writer(const std::string& text,
                                                      const std::string& error = "") {
  // Captures by value, so the returned function does not depend on how long the arguments live.
  // The text is written before the error is returned, so a failing writer leaves a partly filled
  // file for write_output to clear away.
  return [=](const std::string& to) {
    write_file(to, text);
    return error;
  };
}

std::string errno_text(int err) {
  return "errno " + std::to_string(err);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(WriteOutputTest, ReplacesTheFileWholeKeepingItsMode) {
  TempDir dir;
  write_file(dir / "s.txt", "old table\n");
  // 0640 differs from the 0644 a new file gets under the common umask 022, so finding it later
  // shows that the mode was carried over.
  chmod((dir / "s.txt").c_str(), 0640);
  std::string written_to;
  EXPECT_EQ(write_output(
                dir / "s.txt",
                [&](const std::string& to) {
                  written_to = to;
                  EXPECT_EQ(read_whole(dir / "s.txt"), "old table\n");  // untouched meanwhile
                  write_file(to, "new table\n");
                  return std::string();
                },
                errno_text),
            "");
  // rfind with position 0 matches only at the start, so this is a prefix test. The temporary file
  // shares the directory because a rename cannot cross file systems.
  EXPECT_EQ(written_to.rfind(dir / ".s.txt.", 0), 0u) << written_to;  // beside it
  EXPECT_EQ(read_whole(dir / "s.txt"), "new table\n");
  EXPECT_EQ(mode_of(dir / "s.txt"), 0640u);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"s.txt"});
  // A new file gets what the umask leaves of 0666.
  const mode_t mask = umask(027);
  EXPECT_EQ(write_output(dir / "new.txt", writer("x"), errno_text), "");
  // The umask belongs to the whole process, so it is put back before later tests create files.
  umask(mask);
  EXPECT_EQ(mode_of(dir / "new.txt"), 0640u);
}

TEST(WriteOutputTest, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
  TempDir dir;
  write_file(dir / "w.csv", "old\n");
  EXPECT_EQ(write_output(dir / "w.csv", writer("half a fi", "Disk full"), errno_text), "Disk full");
  EXPECT_EQ(read_whole(dir / "w.csv"), "old\n");
  EXPECT_EQ(write_output(dir / "fresh.csv", writer("half a fi", "Disk full"), errno_text),
            "Disk full");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"w.csv"});
  // No directory to put the temporary file in: the system's reason.
  EXPECT_EQ(write_output(dir / "no/w.csv", writer("x"), errno_text),
            "errno " + std::to_string(ENOENT));
}

TEST(WriteOutputTest, AFileTheUserMayNotWriteIsNotReplaced) {
  // As a user other than root, whom no mode stops: nobody in a directory of its own.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  TempDir dir;
  constexpr uid_t kNobody = 65534;
  write_file(dir / "s.txt", "kept\n");
  chmod((dir / "s.txt").c_str(), 0444);
  // The directory belongs to nobody too, so creating and renaming files there would be allowed;
  // only the file's own mode 0444 can cause the refusal.
  ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown((dir / "s.txt").c_str(), kNobody, kNobody), 0);
  // Giving up root cannot be undone, so a child does it and the parent keeps its rights for the
  // checks that follow.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process no longer has the right to change it.
    // Exit status 3 tells a failed setup from a wrong result, which is 1.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    const std::string error = write_output(dir / "s.txt", writer("replaced\n"), errno_text);
    // _exit runs none of the destructors and exit handlers copied from the parent, so the child
    // does not act on dir or the test framework's state.
    _exit(error == "errno " + std::to_string(EACCES) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_whole(dir / "s.txt"), "kept\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"s.txt"});
}

TEST(WriteOutputTest, ALinkIsFollowedAndStaysALink) {
  TempDir dir;
  mkdir((dir / "sub").c_str(), 0755);
  write_file(dir / "sub/real.svg", "old");
  ASSERT_EQ(symlink("sub/real.svg", (dir / "link.svg").c_str()), 0);
  ASSERT_EQ(symlink("link.svg", (dir / "link2.svg").c_str()), 0);
  ASSERT_EQ(symlink("sub/later.svg", (dir / "dangling.svg").c_str()), 0);
  EXPECT_EQ(output_destination(dir / "link2.svg"), dir / "sub/real.svg");
  EXPECT_EQ(write_output(dir / "link2.svg", writer("new"), errno_text), "");
  EXPECT_EQ(read_whole(dir / "sub/real.svg"), "new");
  // A rename onto the link's own path would have put a regular file in its place; is_symlink looks
  // at the name itself without following it.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.svg"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2.svg"));
  // A link to a file not there yet makes that file, as an open through it would.
  EXPECT_EQ(write_output(dir / "dangling.svg", writer("made"), errno_text), "");
  EXPECT_EQ(read_whole(dir / "sub/later.svg"), "made");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.svg"));
}

TEST(WriteOutputTest, ADeviceIsWrittenInPlace) {
  std::string written_to;
  EXPECT_EQ(write_output(
                "/dev/null",
                [&](const std::string& to) {
                  written_to = to;
                  return std::string();
                },
                errno_text),
            "");
  // The writer gets the path itself and no temporary name. A rename over /dev/null would replace
  // the device for the whole system, which the S_ISCHR check below rules out.
  EXPECT_EQ(written_to, "/dev/null");
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(WriteOutputTest, ASignalDuringTheWriteRemovesTheTemporaryFile) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    write_file(dir / "y.txt", "old\n");
    // The expected outcome is death by the signal, so a child takes it; the handlers are installed
    // there too and the test process keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      remove_temporary_file_on_signals();
      write_output(
          dir / "y.txt",
          [&](const std::string& to) {
            write_file(to, "half");
            raise(signal_number);
            return std::string();
          },
          errno_text);
      _exit(0);  // the signal did not end it
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Death by the signal itself, not an exit status, is what lets a shell or parent see that the
    // run was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(read_whole(dir / "y.txt"), "old\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"y.txt"}) << signal_number;
  }
}

TEST(RefusedOutputsTest, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
  TempDir dir;
  const std::string j = dir / "night.csv";
  write_file(j, "journal\n");
  write_file(dir / "other.csv", "journal\n");
  mkdir((dir / "sub").c_str(), 0755);
  ASSERT_EQ(symlink("night.csv", (dir / "link.csv").c_str()), 0);
  // A hard link has a path of its own and no target to follow, so only the identity of the file
  // shows that it is the journal.
  ASSERT_EQ(link(j.c_str(), (dir / "hard.csv").c_str()), 0);
  // Leads from sub up to later.txt, which does not exist, so the two names can be matched only by
  // the path they resolve to.
  ASSERT_EQ(symlink("../later.txt", (dir / "sub/later-link").c_str()), 0);
  struct Case {
    std::vector<OutputRequest> outputs;
    std::string refused;
  } cases[] = {
      {{{"--w", j}}, "--w " + j + " is the journal " + j + ": it would be overwritten"},
      {{{"--s", dir / "link.csv"}},
       "--s " + dir / "link.csv" + " is the journal " + j + ": it would be overwritten"},
      {{{"--svg", dir / "hard.csv"}},
       "--svg " + dir / "hard.csv" + " is the journal " + j + ": it would be overwritten"},
      {{{"--y", dir / "sub/../night.csv"}},
       "--y " + dir / "sub/../night.csv" + " is the journal " + j + ": it would be overwritten"},
      {{{"--s", dir / "a.txt"}, {"--f", dir / "other.csv"}},
       "--f " + dir / "other.csv" + " is the journal " + dir / "other.csv" +
           ": it would be overwritten"},
      {{{"--s", dir / "a.txt"}, {"--w", dir / "a.txt"}},
       "--s " + dir / "a.txt" + " and --w " + dir / "a.txt" + " name the same file"},
      {{{"--s", dir / "later.txt"}, {"--svg", dir / "sub/later-link"}},
       "--s " + dir / "later.txt" + " and --svg " + dir / "sub/later-link" + " name the same file"},
      {{{"--s", dir / "sub/../a.txt"}, {"--w", dir / "a.txt"}},
       "--s " + dir / "sub/../a.txt" + " and --w " + dir / "a.txt" + " name the same file"},
      {{{"--s", dir / "no/a.txt"}, {"--w", dir / "no/a.txt"}},
       "--s " + dir / "no/a.txt" + " and --w " + dir / "no/a.txt" + " name the same file"},
      {{{"--s", dir / "a.txt"}, {"--w", dir / "b.csv"}, {"--svg", dir / "sub/a.txt"}}, ""},
      {{{"--s", "/dev/null"}, {"--w", "/dev/null"}}, ""},  // a device takes both
  };
  for (const Case& c : cases) {
    // The journal j comes second among the inputs, so the cases that name it also show that the
    // check goes past the first input.
    EXPECT_EQ(refused_outputs({dir / "other.csv", j}, c.outputs), c.refused) << c.refused;
  }
}

}  // namespace
}  // namespace korvel
