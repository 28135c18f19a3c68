// The queue between the scan's thread and an output's network thread.
#include "net/queued_sink.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <string>
#include <vector>

namespace korvel {
namespace {

/// A network thread that delivers only what the test lets through.
class GatedSink : public QueuedSink {
 public:
  explicit GatedSink(std::size_t capacity) : QueuedSink("peer:1", "published", capacity) {}
  ~GatedSink() override { finish(); }
  bool launch() {
    std::string reason;
    return start_thread(reason);
  }
  std::atomic<bool> deliver_all{false};
  std::atomic<int> delivered{0};

  using QueuedSink::back;
  using QueuedSink::lost;
  using QueuedSink::put_back;
  using QueuedSink::take;

 private:
  void deliver() override {
    for (;;) {
      pollfd fd{wake_fd(), POLLIN, 0};
      ::poll(&fd, 1, 20);
      clear_wake();
      if (deliver_all) delivered += static_cast<int>(take(1000).size());
      if (stopping()) return;  // what is left is the end's to count
    }
  }
};

TEST(QueuedSink, AFullQueueCountsWhatItCouldNotTakeAndKeepsTheOldest) {
  GatedSink sink(3);
  for (const char* r : {"a\n", "b\n", "c\n", "d\n", "e\n"}) EXPECT_EQ(sink.append(r), 0);
  EXPECT_EQ(sink.dropped(), 2);
  EXPECT_EQ(sink.take(2), (std::vector<std::string>{"a", "b"}));  // line ends taken off
  sink.put_back({"a", "b"});
  EXPECT_EQ(sink.take(10), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(QueuedSink, ALossIsNoticedOnceUntilThePeerIsBack) {
  GatedSink sink(10);
  sink.lost("- gone", "refused");
  sink.lost("- gone again", "refused again");
  EXPECT_EQ(sink.take_notice(), "- gone");
  EXPECT_EQ(sink.take_notice(), "");
  sink.back();
  sink.lost("- gone", "refused");
  EXPECT_EQ(sink.take_notice(), "- gone");
}

TEST(QueuedSink, TheEndSaysWhatWasNotDeliveredAndWhy) {
  struct Case {
    bool deliver;
    const char* said;
  };
  // Three records into a queue of two: one dropped; the other two delivered, or not.
  for (const Case& c :
       {Case{true, "korvel: peer:1: 1 record not published\n"},
        Case{false, "korvel: peer:1: 3 records not published: the peer went away\n"}}) {
    SCOPED_TRACE(c.deliver);
    ::testing::internal::CaptureStderr();
    {
      GatedSink sink(2);
      ASSERT_TRUE(sink.launch());
      sink.deliver_all = c.deliver;
      for (const char* r : {"a\n", "b\n", "c\n"}) sink.append(r);
      if (!c.deliver) sink.lost("- gone", "the peer went away");
      while (c.deliver && sink.delivered < 2) ::poll(nullptr, 0, 5);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
  }
}

}  // namespace
}  // namespace korvel
