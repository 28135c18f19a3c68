#include "platform/linux/real_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "journal/journal_record.h"
#include "platform/errors.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::read_whole;
using testing::TempDir;

// A std::string, so that the tests can join it with + and cut it with substr().
const std::string kHeader(kJournalHeader);

/// The sink of the journal at `path`; nullptr with the reason when it would not open.
std::unique_ptr<RecordSink> open_sink(const std::string& path, const std::string& header,
                                      std::string& reason) {
  const std::string_view headers[] = {header};
  std::optional<JournalFileOpened> opened = open_journal_file(path, headers, reason);
  return opened ? std::move(opened->sink) : nullptr;
}

TEST(RealJournal, CreatesThenAppendsWithoutAHeaderTwice) {
  TempDir dir;
  const std::string path = dir / "j.csv";
  std::string reason;
  {
    auto j = open_sink(path, kHeader, reason);
    ASSERT_NE(j, nullptr) << reason;
    EXPECT_EQ(j->start(kHeader), 0);
    EXPECT_EQ(j->append("run,a\n"), 0);
    EXPECT_EQ(j->sync(), 0);
  }
  {
    auto j = open_sink(path, kHeader, reason);  // a second run shares the file
    ASSERT_NE(j, nullptr) << reason;
    EXPECT_EQ(j->start(kHeader), 0);  // the header is there already
    EXPECT_EQ(j->append("run,b\n"), 0);
  }
  EXPECT_EQ(read_whole(path), kHeader + "\nrun,a\nrun,b\n");
}

TEST(RealJournal, AFileCutInsideARecordGetsThatLineEndedFirst) {
  TempDir dir;
  const std::string path = dir / "j.csv";
  std::ofstream(path) << kHeader << "\nhit,2026-12-2";  // a power cut in the middle of a write
  std::string reason;
  auto j = open_sink(path, kHeader, reason);
  ASSERT_NE(j, nullptr) << reason;
  EXPECT_EQ(j->append("run,b\n"), 0);
  EXPECT_EQ(j->append("hit,c\n"), 0);
  EXPECT_EQ(read_whole(path), kHeader + "\nhit,2026-12-2\nrun,b\nhit,c\n");
}

TEST(RealJournal, LocalDateTimeIsIso8601WithTheOffset) {
  TempDir dir;
  std::string reason;
  testing::ScopedEnv tz("TZ", "XYZ-05:30");  // 5 h 30 east of UTC
  tzset();
  const std::string t = host_records().local_date_time();
  tzset();
  ASSERT_EQ(t.size(), 25u) << t;
  EXPECT_EQ(t[10], 'T');
  EXPECT_EQ(t.substr(19), "+05:30");
}

TEST(RealJournal, PathsThatCannotBeAJournalAreRefusedWithTheReason) {
  TempDir dir;
  std::ofstream(dir / "other.txt") << "Start Time: 12:00:00\r\n";
  std::ofstream(dir / "header-only-part") << kHeader.substr(0, 10);
  mkdir((dir / "locked").c_str(), 0500);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir / "missing/j.csv", "No such file or directory"},
      {dir.path(), "Is a directory"},
      {dir / "other.txt", "not a Korvel journal"},
      {dir / "header-only-part", "not a Korvel journal"},
      {"/dev/null", "not a regular file"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(open_sink(c.path, kHeader, reason), nullptr) << c.path;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
  }
  if (geteuid() != 0) {
    std::string reason;
    EXPECT_EQ(open_sink(dir / "locked/j.csv", kHeader, reason), nullptr);
    EXPECT_EQ(reason, "Permission denied");
  }
  EXPECT_EQ(read_whole(dir / "other.txt"), "Start Time: 12:00:00\r\n");  // left as it was
}

TEST(RealJournal, ARecordTheDiskCutShortIsTakenBackWhole) {
  TempDir dir;
  const std::string path = dir / "j.csv";
  std::string reason;
  auto j = open_sink(path, kHeader, reason);
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(j->append("hit,1\n"), 0);
  // The file may grow by 4 more bytes only: the next record is cut after 4.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 10;
  setrlimit(RLIMIT_FSIZE, &small);
  const int code = j->append("hit,2222222\n");
  const int full = j->append("hit,3333333\n");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_NE(code, 0);
  EXPECT_NE(full, 0);
  EXPECT_EQ(j->append("hit,4\n"), 0);  // later records are tried again
  EXPECT_EQ(read_whole(path), "hit,1\nhit,4\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(j->close(), 2);  // the two the disk refused fail the run
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "korvel: the journal " + path + ": 2 records not written: No space left on device\n");
}

// A reader that takes the file's lock (flock(LOCK_EX) on a descriptor of its own).
class LockedByAReader : public ::testing::Test {
 protected:
  void SetUp() override {
    journal = open_sink(path, kHeader, reason);
    ASSERT_NE(journal, nullptr) << reason;
    reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_EX), 0);
  }
  void TearDown() override { ::close(reader); }

  TempDir dir;
  const std::string path = dir / "j.csv";
  std::string reason;
  std::unique_ptr<RecordSink> journal;
  int reader = -1;
};

TEST_F(LockedByAReader, RecordsWaitInMemoryAndGoOutInOrderOnceTheLockIsFree) {
  const double start = testing::seconds_now();
  EXPECT_EQ(journal->start(kHeader), 0);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(journal->append("hit," + std::to_string(i) + "\n"), 0);
  EXPECT_EQ(journal->sync(), 0);
  // No wait for the lock: the scan's step is not held by a reader.
  EXPECT_LT(testing::seconds_now() - start, 0.5);
  EXPECT_EQ(read_whole(path), "");
  EXPECT_EQ(journal->take_notice(), "- Journal locked by another process");
  EXPECT_EQ(journal->take_notice(), "");  // once while it stays held
  ASSERT_EQ(::flock(reader, LOCK_UN), 0);
  EXPECT_EQ(journal->append("hit,6\n"), 0);
  EXPECT_EQ(read_whole(path), kHeader + "\nhit,1\nhit,2\nhit,3\nhit,4\nhit,5\nhit,6\n");
  EXPECT_EQ(journal->close(), 0);
  EXPECT_EQ(journal->dropped(), 0);
}

TEST_F(LockedByAReader, ALockHeldToTheEndLosesTheRecordsAndSaysSo) {
  const long n = static_cast<long>(kJournalPendingRecords) + 3;
  for (long i = 0; i < n; ++i) ASSERT_EQ(journal->append("hit,x\n"), 0);
  EXPECT_EQ(journal->dropped(), 3);  // the memory kept for them is bounded
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(journal->close(), n);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "korvel: the journal " + path + ": " + std::to_string(n) +
                " records not written: another process held the file's lock\n");
  EXPECT_EQ(read_whole(path), "");
}

// Two runs sharing a journal: each has its own descriptor, as two processes do.
TEST(RealJournal, TwoRunsOnAnEmptyFileWriteOneHeader) {
  TempDir dir;
  const std::string path = dir / "j.csv";
  std::string reason;
  auto a = open_sink(path, kHeader, reason);
  auto b = open_sink(path, kHeader, reason);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both opened it empty; b finds a's header under the lock.
  EXPECT_EQ(a->start(kHeader), 0);
  EXPECT_EQ(a->append("run,a\n"), 0);
  EXPECT_EQ(b->start(kHeader), 0);
  EXPECT_EQ(b->append("run,b\n"), 0);
  EXPECT_EQ(read_whole(path), kHeader + "\nrun,a\nrun,b\n");
}

TEST(RealJournal, AShortWriteNeverTakesAwayAnotherRunsRecords) {
  TempDir dir;
  const std::string path = dir / "j.csv";
  std::string reason;
  auto a = open_sink(path, kHeader, reason);
  auto b = open_sink(path, kHeader, reason);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->append("hit,a1\n"), 0);
  ASSERT_EQ(b->append("hit,b1\n"), 0);  // the file grows past what run a wrote
  ASSERT_EQ(b->append("hit,b2\n"), 0);
  // The file may grow by 4 more bytes only: a's next record is cut after 4.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 25;
  setrlimit(RLIMIT_FSIZE, &small);
  const int code = a->append("hit,a2222222\n");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_NE(code, 0);
  EXPECT_EQ(b->append("hit,b3\n"), 0);
  EXPECT_EQ(a->append("hit,a3\n"), 0);
  EXPECT_EQ(read_whole(path), "hit,a1\nhit,b1\nhit,b2\nhit,b3\nhit,a3\n");
}

TEST(RealJournal, AJournalBegunInAnOlderFormKeepsItAndEachRunGetsItsOwnId) {
  TempDir dir;
  // Three forms, oldest first, each a start of the next (as the journal's are).
  const std::string oldest = "record,time,lost";
  const std::string older = oldest + ",run_id";
  const std::string newest = older + ",name";
  const std::string_view headers[] = {oldest, older, newest};
  struct Case {
    const char* file;
    std::string content;
    std::size_t form;
  };
  for (const Case& c :
       {Case{"oldest.csv", oldest + "\nrun,a,\n", 0},
        Case{"older.csv", older + "\r\nrun,a,,1\r\n", 1},
        Case{"newest.csv", newest + "\nrun,a,,1,\n", 2}, Case{"empty.csv", "", 2}}) {
    SCOPED_TRACE(c.file);
    std::ofstream(dir / c.file) << c.content;
    std::string reason;
    auto opened = open_journal_file(dir / c.file, headers, reason);
    ASSERT_TRUE(opened.has_value()) << reason;
    EXPECT_EQ(opened->form, c.form);
    EXPECT_FALSE(opened->json);
  }
  std::string reason;
  // A line that starts like a header but is longer is no form of the journal.
  std::ofstream(dir / "longer.csv") << newest << ",extra\nrun\n";
  EXPECT_FALSE(open_journal_file(dir / "longer.csv", headers, reason).has_value());
  EXPECT_EQ(open_sink(dir / "older.csv", newest, reason), nullptr);  // no older form given
  const std::string id1 = host_records().new_run_id();
  const std::string id2 = host_records().new_run_id();
  EXPECT_EQ(id1.size(), 16u);
  EXPECT_EQ(id1.find_first_not_of("0123456789abcdef"), std::string::npos) << id1;
  EXPECT_NE(id1, id2);
}

TEST(RealJournal, KorvelStopsBeforeThePortWhenItCannotOpenTheJournal) {
  TempDir dir;
  // Nothing creates the COM1 path either, so an error text that names the journal alone shows that
  // the journal is tried first.
  const std::string cmd = "KORVEL_HEADLESS=1 KORVEL_COM1=" + (dir / "no-port") +
                          " KORVEL_JOURNAL=" + (dir / "missing/j.csv") + " " +
                          testing::built_program("korvel") + " /1 >" + (dir / "out") + " 2>" +
                          (dir / "err");
  // system() returns a wait status, which has to be taken apart before the exit code can be
  // compared.
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_whole(dir / "err"), "korvel: cannot open the journal " + (dir / "missing/j.csv") +
                                         " (KORVEL_JOURNAL): No such file or directory\n");
  EXPECT_EQ(read_whole(dir / "out"), "");  // no banner: the program never began
}

}  // namespace
}  // namespace korvel
