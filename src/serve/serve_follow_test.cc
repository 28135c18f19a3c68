// Following a journal: what takes the file's place, and what the page is told.
#include "serve/serve_follow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>

#include "testing/real_test_support.h"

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

}  // namespace
}  // namespace korvel
