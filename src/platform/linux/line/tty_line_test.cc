#include "platform/linux/line/tty_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/linux/real_machine.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

using testing::seconds_now;
using testing::wakeups_in_300ms;

std::string all_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// A pseudo-terminal standing in for the CAT cable: the program opens the slave
// through KORVEL_COM1, the test plays the radio on the master.
class SerialPty : public ::testing::Test {
 protected:
  SerialPty() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty";
    path_ = name;
    termios t{};
    tcgetattr(master_, &t);
    cfmakeraw(&t);
    tcsetattr(master_, TCSANOW, &t);
    com1_.emplace("KORVEL_COM1", path_);
  }
  ~SerialPty() override {
    close_master();
    if (slave_ >= 0) ::close(slave_);
  }
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // Everything the program sends, read from the master until `n` bytes or 2 s.
  std::string radio_reads(std::size_t n) {
    std::string got;
    const double end = seconds_now() + 2;
    while (got.size() < n && seconds_now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      const ssize_t r = read(master_, buf, sizeof buf);
      if (r > 0) got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
  }
  void radio_sends(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  ScopedEnv headless_{"KORVEL_HEADLESS", "1"};
  std::optional<ScopedEnv> com1_;
};

TEST_F(SerialPty, BytesPassUnchangedBothWays) {
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  // CR, LF, XON/XOFF, Ctrl-C, 0x00, 0x80 and 0xFF among them: nothing is translated or eaten.
  const std::string bytes = all_bytes();
  radio_sends(bytes);
  const double end = seconds_now() + 2;
  while (m->serial_waiting() < 256 && seconds_now() < end) m->wait(0.1);
  EXPECT_EQ(m->serial_waiting(), 256);
  EXPECT_EQ(m->serial_take(100), bytes.substr(0, 100));
  EXPECT_EQ(m->serial_take(1000), bytes.substr(100));
  EXPECT_EQ(m->serial_waiting(), 0);

  ASSERT_EQ(m->serial_write(bytes), 0);
  EXPECT_EQ(radio_reads(256), bytes);
}

TEST_F(SerialPty, ACommandGoesOutInOneWrite) {
  TtyLine line;
  ASSERT_EQ(line.open(path_), 0);
  const std::string command("\x00\x0D\x80\xFF\x07", 5);
  ASSERT_EQ(line.write(command), 0);
  char buf[16];
  pollfd p{master_, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  ASSERT_EQ(read(master_, buf, sizeof buf), 5);  // arrives as one piece, no CR/LF added
  EXPECT_EQ(std::string(buf, 5), command);
}

TEST_F(SerialPty, LineIsSetRawAt4800N82AndRestoredOnClose) {
  termios before{};
  tcgetattr(slave_, &before);
  before.c_lflag |= ICANON | ECHO | ISIG;
  before.c_iflag |= ICRNL | IXON;
  before.c_oflag |= OPOST | ONLCR;
  cfsetispeed(&before, B9600);
  cfsetospeed(&before, B9600);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before), 0);
  tcgetattr(slave_, &before);

  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  termios t{};
  tcgetattr(slave_, &t);
  EXPECT_EQ(cfgetospeed(&t), B4800);
  EXPECT_EQ(cfgetispeed(&t), B4800);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  m->serial_close();
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), B9600);
}

TEST_F(SerialPty, DestroyingTheMachineRestoresTheLine) {
  termios before{};
  tcgetattr(slave_, &before);
  {
    auto m = make_real_machine();
    ASSERT_EQ(m->serial_open(1), 0);
  }
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(SerialPty, ASecondOpenOfTheLineIsRefused) {
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  TtyLine other;
  EXPECT_EQ(other.open(path_), kPathFileAccessError);
  m->serial_close();
  EXPECT_EQ(other.open(path_), 0);  // free again once closed
}

TEST_F(SerialPty, WaitReturnsWhenTheRadioAnswers) {
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  std::thread radio([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    radio_sends(std::string("\x08\x00\x00\x00\x00", 5));
  });
  const double start = seconds_now();
  m->wait(5.0);
  const double took = seconds_now() - start;
  radio.join();
  EXPECT_GE(took, 0.05);
  EXPECT_LT(took, 2.0);
  EXPECT_GE(m->serial_waiting(), 1);
}

// A reply comes a byte at a time at the wire's pace: the wait wakes once, for all of it.
TEST_F(SerialPty, AReplyPacedOnTheWireEndsOneWaitWhole) {
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  // The first byte alone, the rest 1 ms later in one piece: far inside the
  // frame's wire time (9 ms) even when a loaded machine wakes the thread late,
  // where four sleeps of 1 ms each could add up past it.
  std::thread radio([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    radio_sends(std::string(1, '\x08'));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    radio_sends(std::string(4, '\0'));
  });
  m->wait(5.0);
  const long after_wait = m->serial_waiting();  // before the radio is done, as a program reads
  radio.join();
  EXPECT_EQ(after_wait, 5);
  EXPECT_EQ(m->serial_take(5), std::string("\x08\x00\x00\x00\x00", 5));
}

// A byte with nothing after it still ends the wait, once the rest of a frame would have come.
TEST_F(SerialPty, ALoneByteEndsTheWaitAfterAFramesWireTime) {
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  radio_sends("x");
  const double start = seconds_now();
  m->wait(5.0);
  const double took = seconds_now() - start;
  EXPECT_EQ(m->serial_waiting(), 1);
  EXPECT_GE(took, 0.004);  // four bytes' wire time, less the first's
  EXPECT_LT(took, 1.0);
}

TEST_F(SerialPty, UnreadBytesDoNotMakeWaitSpin) {
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  radio_sends("stray bytes");
  m->wait(1.0);  // wakes for the arrival
  ASSERT_EQ(m->serial_waiting(), 11);
  // Nobody takes them: each wait must still last its time.
  EXPECT_LE(wakeups_in_300ms(*m), 20);  // about 6; a spinning wait makes thousands
  EXPECT_EQ(m->serial_waiting(), 11);
}

TEST_F(SerialPty, AHungUpLineDoesNotMakeWaitSpinAndWritesFail) {
  auto m = make_real_machine();
  ASSERT_EQ(m->serial_open(1), 0);
  radio_sends("ab");
  m->wait(1.0);
  ::close(slave_);
  slave_ = -1;
  close_master();                       // the cable is pulled
  EXPECT_LE(wakeups_in_300ms(*m), 20);  // about 6; a spinning wait makes thousands
  EXPECT_EQ(m->serial_write("\x00\x00\x00\x00\x88"), kDeviceIoError);
  EXPECT_EQ(m->serial_take(2), "ab");  // what arrived before is kept
}

TEST(SerialOpen, PortsThatCannotBeOpened) {
  TempDir dir;
  const std::string regular = dir / "plain-file";
  {
    FILE* f = fopen(regular.c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
  }
  ScopedEnv headless("KORVEL_HEADLESS", "1");
  struct Case {
    const char* what;
    std::string device;
    int port;
    int want;
  };
  const Case cases[] = {
      {"missing device", "/dev/korvel-no-such-tty", 1, kDeviceUnavailable},
      {"missing directory", dir / "no/such/tty", 1, kDeviceUnavailable},
      {"not a tty", regular, 1, kDeviceUnavailable},
      {"a directory", dir.path(), 1, kDeviceUnavailable},
      {"COM2 missing", "/dev/korvel-no-such-tty2", 2, kDeviceUnavailable},
      {"no COM3", "", 3, kDeviceUnavailable},
  };
  for (const Case& c : cases) {
    ScopedEnv com(c.port == 2 ? "KORVEL_COM2" : "KORVEL_COM1", c.device);
    auto m = make_real_machine();
    EXPECT_EQ(m->serial_open(c.port), c.want) << c.what;
    EXPECT_EQ(m->serial_write("x"), kBadFileNameOrNumber) << c.what << ": nothing is open";
  }
}

}  // namespace
}  // namespace korvel
