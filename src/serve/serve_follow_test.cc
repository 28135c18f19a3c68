// Following a journal: what takes the file's place, and what the page is told.
#include "serve/serve_follow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>

#include "journal/journal_columns.h"
#include "testing/real_test_support.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::TempDir;

nlohmann::json state(LiveModel& model, const std::string& station = "") {
  return nlohmann::json::parse(model.state_json(station));
}

TEST(ServeFollow, AFifoInTheJournalsPlaceIsRefusedWithoutBlocking) {
  TempDir dir;
  const std::string path = dir / "shack.csv";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  LiveModel model;
  FileFollower follower(path, model);
  auto polled = std::async(std::launch::async, [&] { return follower.poll(); });
  if (polled.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    // A writer lets the blocked open return, so that the test can end.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    polled.wait();
    ::close(fd);
    FAIL() << "opening the FIFO blocked";
  }
  EXPECT_FALSE(polled.get());
  EXPECT_EQ(state(model)["warnings"],
            nlohmann::json::array({path + ": not a regular file (waiting for a journal)"}));
  EXPECT_EQ(state(model)["stations"], nlohmann::json::array());
}

TEST(ServeFollow, TheWarningThatAJournalCannotBeReadGoesWhenItCan) {
  struct Case {
    const char* what;
    bool fifo;  ///< a FIFO in its place at first, else nothing
    const char* warning;
  };
  const Case cases[] = {
      {"not there yet", false, ": No such file or directory (waiting for it)"},
      {"a FIFO, then a journal", true, ": not a regular file (waiting for a journal)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "shack.csv";
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    LiveModel model;
    model.warn("roof.csv:3: damaged line skipped (not a whole record)");
    FileFollower follower(path, model);
    follower.poll();
    follower.poll();  // said once
    EXPECT_EQ(state(model)["warnings"],
              nlohmann::json::array(
                  {"roof.csv:3: damaged line skipped (not a whole record)", path + c.warning}))
        << c.what;
    ::unlink(path.c_str());
    testing::write_file(path, std::string(kJournalHeader) + "\n");
    follower.poll();
    EXPECT_EQ(state(model)["warnings"],
              nlohmann::json::array({"roof.csv:3: damaged line skipped (not a whole record)"}))
        << c.what;
  }
}

}  // namespace
}  // namespace korvel
