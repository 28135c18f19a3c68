#include "platform/linux/real_lockout_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::read_whole;
using testing::TempDir;

void write_file(const std::string& path, const std::string& text, std::ios::openmode mode = {}) {
  std::ofstream(path, std::ios::binary | mode) << text;
}

std::unique_ptr<LockoutSink> open_or_fail(const std::string& path) {
  std::string reason;
  auto sink = open_lockout_file(path, reason);
  EXPECT_NE(sink, nullptr) << reason;
  return sink;
}

/// The append's code in a child process, so that an append that blocks is
/// seen (and ended) after 5 s instead of holding the suite; -1 for a hang.
int append_in_child(LockoutSink& sink) {
  const pid_t child = fork();
  if (child == 0) _exit(sink.append("145.010  # locked out T\n"));
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

TEST(RealLockoutFile, AFifoPutInPlaceAfterTheStartIsRefusedWithoutBlocking) {
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader on the FIFO" : "no reader");
    TempDir dir;
    const std::string path = dir / "lockout.txt";
    auto sink = open_or_fail(path);  // missing at the start: an empty list
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int read_end = reader ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    EXPECT_EQ(append_in_child(*sink), kPathFileAccessError);
    EXPECT_EQ(sink->added_lines(), "");
    if (read_end >= 0) {
      char byte = 0;
      EXPECT_LE(read(read_end, &byte, 1), 0) << "the FIFO got bytes";
      close(read_end);
    }
    // At the start it is refused with the reason.
    std::string reason;
    EXPECT_EQ(open_lockout_file(path, reason), nullptr);
    EXPECT_EQ(reason, "not a regular file");
  }
}

TEST(RealLockoutFile, OneKorvelSeesTheWholeLinesAnotherAppends) {
  TempDir dir;
  const std::string path = dir / "lockout.txt";
  write_file(path, "# birdies\n145.100\n");
  auto a = open_or_fail(path);
  auto b = open_or_fail(path);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text(), "# birdies\n145.100\n");
  EXPECT_EQ(b->added_lines(), "") << "unchanged since the start";

  ASSERT_EQ(a->append("145.400  # locked out T\n"), 0);
  EXPECT_EQ(b->added_lines(), "145.400  # locked out T\n");
  EXPECT_EQ(b->added_lines(), "");
  // An editor's line still being written waits for its end.
  write_file(path, "433.5", std::ios::app);
  EXPECT_EQ(b->added_lines(), "");
  write_file(path, "00\r\n", std::ios::app);
  EXPECT_EQ(b->added_lines(), "433.500\r\n");
  // A writer's own lines come back to it too (its list has them already).
  ASSERT_EQ(b->append("50.110  # locked out T\n"), 0);
  EXPECT_EQ(a->added_lines(), "145.400  # locked out T\n433.500\r\n50.110  # locked out T\n");
  EXPECT_EQ(b->added_lines(), "50.110  # locked out T\n");
  EXPECT_EQ(read_whole(path),
            "# birdies\n145.100\n145.400  # locked out T\n433.500\r\n50.110  # locked out T\n");
}

TEST(RealLockoutFile, AFileInItsPlaceOrOneThatAppearsIsReadWhole) {
  TempDir dir;
  const std::string path = dir / "lockout.txt";
  auto sink = open_or_fail(path);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->added_lines(), "");
  write_file(path, "145.100\n");
  EXPECT_EQ(sink->added_lines(), "145.100\n");
  // An editor that saves by renaming a new file over the old one.
  write_file(dir / "new.txt", "145.100\n145.200\n");
  ASSERT_EQ(rename((dir / "new.txt").c_str(), path.c_str()), 0);
  EXPECT_EQ(sink->added_lines(), "145.100\n145.200\n");
  // A file cut short is read again from its start.
  write_file(path, "433.1\n", std::ios::trunc);
  EXPECT_EQ(sink->added_lines(), "433.1\n");
}

}  // namespace
}  // namespace korvel
