/*
 * Drives the serial channel functions on the fake machine: settings strings are accepted or
 * refused, writes are compared byte for byte, and reads are timed against bytes scheduled on the
 * machine's clock. The fixture's handler records an error and resumes, so a failing call shows up
 * as a code in last_error, which stays there until a test clears it.
 */
#include "platform/serial_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/channels.h"
#include "platform/keyboard.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// The serial port as channel 1 on the fake machine, with errors recorded in last_error.
class SerialChannelTest : public ProgramTest {
 protected:
  SerialChannelTest() {
    install({"test", HandlerKind::record_and_resume, nullptr});
    last_error = 0;
  }
};

TEST_F(SerialChannelTest, OpenSerialTakesTheProgramsSettingsOnly) {
  open_serial(kCom2Settings);
  EXPECT_EQ(last_error, 0);
  EXPECT_TRUE(channel_open(kSerialChannel));
  EXPECT_EQ(fm.serial_port(), 2);

  open_serial(kCom1Settings);
  // The channel is still in use, so the second open is refused and port 2 stays attached.
  EXPECT_EQ(last_error, kFileAlreadyOpen);
  EXPECT_EQ(fm.serial_port(), 2);
  close_channel(kSerialChannel);
  EXPECT_FALSE(fm.serial_is_open());

  for (const char* refused : {"COM3:4800,N,8,2,CS,DS,CD", "COM1:9600,N,8,2", "COM1:4800,E,8,2",
                              "COM1:4800,N,8,2,CS1000", "LPT1:", "COM1", ""}) {
    // Cleared for each string, or the code left by the previous refusal would satisfy the check.
    last_error = 0;
    open_serial(refused);
    EXPECT_EQ(last_error, kBadFileName) << refused;
    EXPECT_FALSE(fm.serial_is_open()) << refused;
  }
  last_error = 0;
  open_serial("com1:4800,n,8,2");
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(fm.serial_port(), 1);
}

TEST_F(SerialChannelTest, APortTheMachineCannotOpenRaisesItsCode) {
  fm.fail_serial_open(1, kDeviceUnavailable);
  open_serial(kCom1Settings);
  EXPECT_EQ(last_error, kDeviceUnavailable);
  EXPECT_FALSE(channel_open(kSerialChannel));
  last_error = 0;
  serial_print("x", false);
  EXPECT_EQ(last_error, kBadFileNameOrNumber);
  EXPECT_TRUE(fm.wire().empty());
  EXPECT_EQ(serial_bytes_waiting(), 0);
}

TEST_F(SerialChannelTest, SerialWritesGoOutWholeWithOnlyACrAdded) {
  open_serial(kCom1Settings);
  // The length is explicit because the first byte is NUL; built from the bare literal, the string
  // would be empty.
  const std::string command("\x00\x07\x08\xFF\x80", 5);
  serial_print(command, false);
  serial_print(command, true);
  // A long string must leave in one write, not in pieces.
  serial_print(std::string(300, 'a'), false);
  ASSERT_EQ(fm.writes().size(), 3u);
  EXPECT_EQ(fm.writes()[0].second, command);
  EXPECT_EQ(fm.writes()[1].second, command + "\r");
  EXPECT_EQ(fm.writes()[2].second, std::string(300, 'a'));

  // The count starts at this call: three writes have gone out already, yet 1 selects the next one.
  fm.fail_serial_write(1, kDeviceIoError);
  serial_print(command, false);
  EXPECT_EQ(last_error, kDeviceIoError);
}

TEST_F(SerialChannelTest, SerialReadWaitsWhileBytesKeepComing) {
  open_serial(kCom1Settings);
  // The longest gap is 0.45 s, under the half second of silence that ends a read, although the
  // whole read takes 0.9 s. It returns with the fifth byte and leaves "f", due at 1.0, for the
  // next read.
  fm.arrive_at(0.1, "ab");
  fm.arrive_at(0.45, "c");
  fm.arrive_at(0.9, "de");
  fm.arrive_at(1.0, "f");
  EXPECT_EQ(serial_read(5), "abcde");
  EXPECT_NEAR(fm.now(), 0.9, 1e-9);
  EXPECT_EQ(serial_bytes_waiting(), 0);
  EXPECT_EQ(serial_read(1), "f");
  EXPECT_EQ(serial_bytes_waiting(), 0);
}

TEST_F(SerialChannelTest, SerialReadEndsHalfASecondAfterTheLineFallsSilent) {
  open_serial(kCom1Settings);
  fm.arrive_at(0.2, "\x80\x01\x02\x03");
  EXPECT_EQ(serial_read(5), "\x80\x01\x02\x03");
  // The last byte comes at 0.2 and the silence runs to 0.7, when the four bytes are returned
  // although five were asked for. The next read gets nothing and gives up at 1.2.
  EXPECT_NEAR(fm.now(), 0.7, 0.01);
  EXPECT_EQ(serial_read(5), "");
  EXPECT_NEAR(fm.now(), 1.2, 0.01);
}

TEST_F(SerialChannelTest, SerialReadRunsNoKeyHandler) {
  bool served = false;
  define_key(15, 0, 59);
  set_key_handler(15, [&served] { served = true; });
  key_enable(15);
  open_serial(kCom1Settings);
  fm.press_at(0.05, FakeMachine::function_key(1));
  fm.arrive_at(0.1, "12345");
  EXPECT_EQ(serial_read(5), "12345");
  EXPECT_FALSE(served);
  // The press at 0.05 fell inside the read and was kept; its handler runs only here.
  boundary();
  EXPECT_TRUE(served);
}

}  // namespace
}  // namespace korvel
