#include "sim/pty_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "testing/wire_bytes.h"

namespace korvel::sim {
namespace {

using namespace korvel::testing;

/// A simulator serving its pseudo-terminal on a thread of its own; the radio is
/// set up before the thread starts and left alone until it has ended.
struct Server {
  explicit Server(Transceiver& r) : radio(r) {
    EXPECT_EQ(pipe(wake), 0);
    thread =
        std::thread([this] { end = serve(line, radio, wake[0], [this] { return stop.load(); }); });
  }
  ~Server() {
    finish();
    close(wake[0]);
    close(wake[1]);
  }
  void finish() {
    if (!thread.joinable()) return;
    stop = true;
    (void)!write(wake[1], "x", 1);
    thread.join();
  }
  int open_client() {
    const int fd = open(line.path().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0) << line.path();
    return fd;
  }

  Transceiver& radio;
  PtyLine line;
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};
  ServeEnd end = ServeEnd::kStopped;
  std::thread thread;
};

/// Reads until n bytes came, the line ended, or a second passed without a byte.
std::string read_bytes(int fd, std::size_t n) {
  std::string got;
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) break;
    char buf[64];
    const ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, r);
  }
  return got;
}

TEST(PtyLink, AnswersAQueryPacedAtLineSpeed) {
  Transceiver radio(Band{});
  radio.settings.fixed_smeter_byte = 0x55;
  Server sim(radio);
  const int fd = sim.open_client();
  ASSERT_EQ(write(fd, kCatOn.data(), 5), 5);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(write(fd, kSmeterQuery.data(), 5), 5);
  EXPECT_EQ(read_bytes(fd, 5), std::string(5, '\x55'));
  // Ten bytes on a 4800 baud 8N2 line and the radio's 5 ms cannot take less than 27 ms.
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_GE(took, 10 * 11.0 / 4800 + 0.005 - 0.001);
  close(fd);
}

TEST(PtyLink, EveryByteValuePassesUnchanged) {
  // CR, ^C, ^S, ^Q, DEL and 0xFF would be changed or swallowed by a cooked tty.
  for (int raw : {0x0D, 0x03, 0x13, 0x11, 0x7F, 0xFF, 0x0A, 0x00}) {
    Transceiver radio(Band{});
    radio.settings.fixed_smeter_byte = static_cast<std::uint8_t>(raw);
    Server sim(radio);
    const int fd = sim.open_client();
    ASSERT_EQ(write(fd, kCatOn.data(), 5), 5);
    ASSERT_EQ(write(fd, kSmeterQuery.data(), 5), 5);
    EXPECT_EQ(read_bytes(fd, 5), std::string(5, static_cast<char>(raw))) << raw;
    close(fd);
  }
}

TEST(PtyLink, ClientMayCloseAndReopenTheLine) {
  Transceiver radio(Band{});
  Server sim(radio);
  for (int run = 0; run < 3; ++run) {
    const int fd = sim.open_client();
    ASSERT_EQ(write(fd, kCatOn.data(), 5), 5);
    ASSERT_EQ(write(fd, kSquelchQuery.data(), 5), 5);
    EXPECT_EQ(read_bytes(fd, 5), std::string(5, '\0')) << run;
    close(fd);
  }
  sim.finish();
  EXPECT_EQ(sim.end, ServeEnd::kStopped);
  EXPECT_EQ(radio.frames(), 6);
}

TEST(PtyLink, HangUpClosesTheLine) {
  Transceiver radio(Band{});
  radio.faults.hangup_after = 2;
  Server sim(radio);
  const int fd = sim.open_client();
  ASSERT_EQ(write(fd, kCatOn.data(), 5), 5);
  ASSERT_EQ(write(fd, kSquelchQuery.data(), 5), 5);
  EXPECT_EQ(read_bytes(fd, 5), std::string(5, '\0'));  // the last reply still comes
  sim.thread.join();
  EXPECT_EQ(sim.end, ServeEnd::kHungUp);
  EXPECT_FALSE(sim.line.is_open());
  // The client sees the hang-up: end of file or EIO instead of waiting for ever.
  char b;
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_NE(p.revents & (POLLHUP | POLLERR), 0);
  EXPECT_LE(read(fd, &b, 1), 0);
  close(fd);
}

}  // namespace
}  // namespace korvel::sim
