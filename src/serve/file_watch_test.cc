// The watch of followed journals: each way a journal changes under the
// follower wakes it by inotify, long before a time-out that stands for the
// slow re-check; wake() ends a wait at once; a quiet file wakes no one.
#include "serve/file_watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include "testing/real_test_support.h"

namespace korvel {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;

constexpr milliseconds kLong{20000};  ///< no re-check comes before a change is seen

// The temporary stream closes at the end of the statement, so the text is written and the file
// closed before the next step of a test.
void write(const std::string& path, const char* text, std::ios::openmode mode) {
  std::ofstream(path, mode) << text;
}

TEST(FileWatch, EachChangeOfAJournalWakesTheWait) {
  struct Case {
    const char* what;
    bool exists_first;
    std::function<void(const TempDir&, const std::string&)> change;
  };
  // In the second case only the folder's watch can report, as there was no file to watch; in the
  // third a new inode arrives under the old name.
  const Case cases[] = {
      {"appended", true,
       [](const TempDir&, const std::string& p) { write(p, "hit\n", std::ios::app); }},
      {"created after the watch began", false,
       [](const TempDir&, const std::string& p) { write(p, "header\n", std::ios::trunc); }},
      {"renamed over", true,
       [](const TempDir& d, const std::string& p) {
         write(d / "new.csv", "header\n", std::ios::trunc);
         ASSERT_EQ(std::rename((d / "new.csv").c_str(), p.c_str()), 0);
       }},
      {"removed", true, [](const TempDir&, const std::string& p) { std::remove(p.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "j.csv";
    if (c.exists_first) write(path, "header\n", std::ios::trunc);
    FileWatch watch({path});
    ASSERT_TRUE(watch.watching());
    // The change comes before the wait, on the same thread: inotify has queued events since the
    // constructor. A time-out would return false, so true proves that an event was matched.
    c.change(dir, path);
    EXPECT_TRUE(watch.wait(kLong));
  }
}

TEST(FileWatch, TheFileRenamedOverIsTheOneWatchedAfter) {
  TempDir dir;
  const std::string path = dir / "j.csv";
  write(path, "header\n", std::ios::trunc);
  FileWatch watch({path});
  ASSERT_EQ(std::rename(path.c_str(), (dir / "old.csv").c_str()), 0);
  write(dir / "new.csv", "header\n", std::ios::trunc);
  ASSERT_EQ(std::rename((dir / "new.csv").c_str(), path.c_str()), 0);
  // The first wait drains the queued moves and arms the file now at the path, which drops the
  // watch on the old inode; the loop ends at the first false.
  while (watch.wait(milliseconds(100))) {
  }                                                // the moves seen, and nothing more
  write(dir / "old.csv", "hit\n", std::ios::app);  // the file renamed away: no longer the journal
  EXPECT_FALSE(watch.wait(milliseconds(200)));
  write(path, "hit\n", std::ios::app);
  EXPECT_TRUE(watch.wait(kLong));
}

TEST(FileWatch, OtherFilesOfTheFolderAndQuietTimesWakeNoOne) {
  TempDir dir;
  const std::string path = dir / "j.csv";
  write(path, "header\n", std::ios::trunc);
  FileWatch watch({path});
  write(dir / "other.csv", "x\n", std::ios::trunc);
  // Creating other.csv does raise an event on the folder's watch; drain() finds that its name is
  // not j.csv, so false may come well before 200 ms.
  EXPECT_FALSE(watch.wait(milliseconds(200)));
}

TEST(FileWatch, WakeEndsAWaitAtOnce) {
  TempDir dir;
  FileWatch watch({dir / "j.csv"});
  // The eventfd keeps its count until it is read, so a wake() that comes before the wait is not
  // lost.
  watch.wake();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(watch.wait(kLong));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kLong / 2);
}

TEST(FileWatch, TheRecheckIsSetByTheEnvironmentWithinBounds) {
  struct Case {
    const char* value;
    bool watching;
    long ms;
  };
  // 5 is below the least value, 10, and 3600001 is one above the most, so both fall back to 2000;
  // "x" is no number and falls back to 250.
  const Case cases[] = {{nullptr, true, 2000}, {nullptr, false, 250}, {"60000", true, 60000},
                        {"5", true, 2000},     {"x", false, 250},     {"3600001", true, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    testing::ScopedEnv env("KORVEL_SERVE_RECHECK_MS",
                           c.value ? std::optional<std::string>(c.value) : std::nullopt);
    EXPECT_EQ(recheck_interval(c.watching).count(), c.ms);
  }
}

}  // namespace
}  // namespace korvel
