// The time a request head may take: a connection still sending its head
// after the limit is cut, one whose head is in is left alone, and the clock
// starts again for the next request on a kept-alive connection.
#include "serve/head_deadline.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel {
namespace {

using std::chrono::milliseconds;

/// A connected pair: the server's end to watch, the client's to read the cut on.
struct Pair {
  int fds[2] = {-1, -1};
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~Pair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  /// True when the client sees its end within `wait`.
  bool cut_within(milliseconds wait) const {
    pollfd p{fds[1], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
    char c = 0;
    return ::recv(fds[1], &c, 1, MSG_DONTWAIT) == 0;
  }
};

TEST(HeadDeadline, AHeadNotInWithinTheLimitIsCutAndOnlyThat) {
  HeadDeadline heads(milliseconds(200));
  Pair slow, done, kept;
  HeadDeadline::Entry* s = heads.opened(slow.fds[0]);
  HeadDeadline::Entry* d = heads.opened(done.fds[0]);
  HeadDeadline::Entry* k = heads.opened(kept.fds[0]);
  heads.head_done(d);
  heads.head_done(k);
  EXPECT_FALSE(slow.cut_within(milliseconds(100)));  // not before its time
  EXPECT_TRUE(slow.cut_within(milliseconds(2000)));
  EXPECT_FALSE(done.cut_within(milliseconds(400)));
  // The kept-alive connection's next head is awaited from the end of its request.
  heads.request_done(k);
  EXPECT_TRUE(kept.cut_within(milliseconds(2000)));
  EXPECT_EQ(heads.cut(), 2);
  heads.closed(s);
  heads.closed(d);
  heads.closed(k);
}

TEST(HeadDeadline, AConnectionClosedIsNeverTouchedAgain) {
  HeadDeadline heads(milliseconds(100));
  Pair pair;
  // Closed by the library (its descriptor may be another socket's by now): left alone.
  heads.closed(heads.opened(pair.fds[0]));
  EXPECT_FALSE(pair.cut_within(milliseconds(400)));
  EXPECT_EQ(heads.cut(), 0);
}

}  // namespace
}  // namespace korvel
