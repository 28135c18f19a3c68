#include "platform/linux/line/tcp_connect.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/real_signals.h"
#include "platform/linux/host/signal_poll.h"

namespace korvel {
namespace {

/// A name server that never answers, until the test lets it go.
struct SilentResolver {
  static std::mutex mutex;
  static std::condition_variable released;
  static bool free;
  static int resolve(const char*, const char*, const addrinfo*, addrinfo**) {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait(lock, [] { return free; });
    return EAI_AGAIN;
  }
  SilentResolver() {
    const std::lock_guard<std::mutex> lock(mutex);
    free = false;
  }
  ~SilentResolver() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      free = true;
    }
    released.notify_all();
  }
};
std::mutex SilentResolver::mutex;
std::condition_variable SilentResolver::released;
bool SilentResolver::free = false;

/// A loopback port whose backlog is full: a further connect gets no answer.
struct DeafListener {
  DeafListener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
    EXPECT_EQ(listen(fd, 0), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // Fill the backlog: the first connects complete, a later one's SYN is dropped.
    for (int i = 0; i < 4; ++i) {
      const Connection c = tcp_connect("127.0.0.1", port, 300);
      if (c.fd < 0) break;
      fillers.push_back(c.fd);
    }
  }
  ~DeafListener() {
    for (const int f : fillers) close(f);
    close(fd);
  }
  int fd = -1;
  int port = 0;
  std::vector<int> fillers;
};

/// SIGTERM after `ms`, with the program's handlers installed meanwhile.
class SignalSoon {
 public:
  explicit SignalSoon(int ms)
      : sender_([ms] {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          kill(getpid(), SIGTERM);
        }) {}
  ~SignalSoon() {
    sender_.join();
    restore_signal_handlers();
  }

 private:
  bool installed_ = (install_signal_handlers(), true);
  std::thread sender_;
};

double seconds_since(double start_ms) {
  return (now_ms() - start_ms) / 1e3;
}

/// The two waits of an opening that never ends by itself.
struct Unanswered {
  const char* name;
  bool deaf_host;  ///< the name answers, the host does not
};
constexpr Unanswered kUnanswered[] = {{"lookup", false}, {"connect", true}};

/// An opening that gets no answer: from the silent name server, or from the deaf host.
Connection dial(const Unanswered& c, const DeafListener& deaf, int timeout_ms) {
  return c.deaf_host ? tcp_connect("127.0.0.1", deaf.port, timeout_ms)
                     : tcp_connect("shack-pi", 4532, timeout_ms, SilentResolver::resolve);
}

TEST(TcpConnect, ANameServerThatNeverAnswersCostsTheTimeOutAndNoMore) {
  SilentResolver resolver;
  const double start = now_ms();
  const Connection c = tcp_connect("shack-pi", 4532, 3000, SilentResolver::resolve);
  const double took = seconds_since(start);
  EXPECT_EQ(c.fd, -1);
  EXPECT_EQ(c.reason, "no answer from the name lookup within 3 s");
  EXPECT_FALSE(c.interrupted);
  EXPECT_GE(took, 2.9);
  EXPECT_LT(took, 5.0);  // the system's resolver alone would take 10 s
}

TEST(TcpConnect, ATerminationSignalEndsTheLookupAndTheConnectAtOnce) {
  for (const Unanswered& c : kUnanswered) {
    SilentResolver resolver;
    DeafListener deaf;
    const double start = now_ms();
    Connection got;
    {
      SignalSoon sigterm(200);
      got = dial(c, deaf, 3000);
      EXPECT_TRUE(termination_caught()) << c.name;
    }
    EXPECT_EQ(got.fd, -1) << c.name;
    EXPECT_TRUE(got.interrupted) << c.name;
    EXPECT_EQ(got.reason, "interrupted by a signal") << c.name;
    EXPECT_LT(seconds_since(start), 2.0) << c.name;
  }
}

/// A keyboard on a pipe: bytes typed after a delay, read by the watch's stop.
class TypedSoon {
 public:
  TypedSoon(const std::string& bytes, int ms) {
    EXPECT_EQ(pipe(fds_), 0);
    typist_ = std::thread([this, bytes, ms] {
      for (const char b : bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        EXPECT_EQ(write(fds_[1], &b, 1), 1);
      }
    });
  }
  ~TypedSoon() {
    typist_.join();
    close(fds_[0]);
    close(fds_[1]);
  }
  int fd() const { return fds_[0]; }
  /// The watch's stop: reads what came, true on an ESC.
  bool read_escape(std::string& seen) const {
    char b = 0;
    if (read(fds_[0], &b, 1) != 1) return false;
    seen += b;
    return b == 27;
  }

 private:
  int fds_[2] = {-1, -1};
  std::thread typist_;
};

TEST(TcpConnect, AnEscOnTheWatchedKeyboardEndsTheLookupAndTheConnectAtOnce) {
  for (const Unanswered& c : kUnanswered) {
    SilentResolver resolver;
    DeafListener deaf;
    ASSERT_FALSE(deaf.fillers.empty());
    std::string seen;
    const double start = now_ms();
    {
      const TypedSoon keyboard("a\x1b", 150);  // a page key first: it does not end the wait
      const WatchedOpening watch([&] { return keyboard.fd(); },
                                 [&](short) { return keyboard.read_escape(seen); });
      const Connection got = dial(c, deaf, 3000);
      EXPECT_EQ(got.fd, -1) << c.name;
      EXPECT_TRUE(got.interrupted) << c.name;
      EXPECT_EQ(seen, "a\x1b") << c.name;
      const double took = seconds_since(start);
      EXPECT_GE(took, 0.25) << c.name;
      EXPECT_LT(took, 1.5) << c.name;
      // The ESC is the caller's to serve: a further wait of the same attempt ends at once.
      const double again = now_ms();
      EXPECT_TRUE(dial(c, deaf, 3000).interrupted) << c.name;
      EXPECT_LT(seconds_since(again), 0.1) << c.name;
    }
    // With no watch, the waits are as before.
    const Connection after = dial(c, deaf, 300);
    EXPECT_FALSE(after.interrupted) << c.name;
    EXPECT_EQ(after.fd, -1) << c.name;
  }
}

TEST(TcpConnect, AHostThatNeverAnswersStillTimesOut) {
  DeafListener deaf;
  ASSERT_FALSE(deaf.fillers.empty());
  const Connection c = tcp_connect("127.0.0.1", deaf.port, 1000);
  EXPECT_EQ(c.fd, -1);
  EXPECT_EQ(c.reason, "no answer within 1 s");
}

}  // namespace
}  // namespace korvel
