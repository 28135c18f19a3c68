/*
 * Checks the CAT command builders byte for byte. Frequency cases run through a parameterised
 * fixture, from number text to the expected five bytes, and a further test passes the text that
 * number_text makes of a float. One test opens the serial port and fails a write, to show that the
 * builder itself sends nothing and that its error handler stays installed for the caller's write.
 * Mode and fixed commands are compared with constants, without the program fixture.
 */
#include "radio/cat.h"

#include <ostream>
#include <string>

#include "platform/numbers.h"
#include "platform/serial_channel.h"
#include "testing/case_names.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

struct FrequencyCase {
  const char* text;
  std::string expected;
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const FrequencyCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class FrequencyCommandTest : public ProgramTest,
                             public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(FrequencyCommandTest, FormsPackedDigitsAndOpcode) {
  EXPECT_EQ(frequency_command(GetParam().text), GetParam().expected) << GetParam().text;
}

// The cases sit on both sides of the changes in form: 99999 gets a leading zero and 100000 does
// not, 999999 keeps all its digits and 1000000 loses its first two. A decimal point is skipped, so
// 50055.25 packs as 05 00 55 25.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, FrequencyCommandTest,
    ::testing::Values(FrequencyCase{" 145010", bytes_of({0x14, 0x50, 0x10, 0x00, 0x01})},
                      FrequencyCase{" 1296100", bytes_of({0xC9, 0x61, 0x00, 0x00, 0x01})},
                      FrequencyCase{" 50055", bytes_of({0x05, 0x00, 0x55, 0x00, 0x01})},
                      FrequencyCase{" 50000", bytes_of({0x05, 0x00, 0x00, 0x00, 0x01})},
                      FrequencyCase{" 99999", bytes_of({0x09, 0x99, 0x99, 0x00, 0x01})},
                      FrequencyCase{" 100000", bytes_of({0x10, 0x00, 0x00, 0x00, 0x01})},
                      FrequencyCase{" 435000", bytes_of({0x43, 0x50, 0x00, 0x00, 0x01})},
                      FrequencyCase{" 999999", bytes_of({0x99, 0x99, 0x99, 0x00, 0x01})},
                      FrequencyCase{" 144202.5", bytes_of({0x14, 0x42, 0x02, 0x50, 0x01})},
                      FrequencyCase{" 50055.25", bytes_of({0x05, 0x00, 0x55, 0x25, 0x01})},
                      FrequencyCase{" 1000000", bytes_of({0xC0, 0x00, 0x00, 0x00, 0x01})},
                      FrequencyCase{" 1240000", bytes_of({0xC4, 0x00, 0x00, 0x00, 0x01})},
                      FrequencyCase{" 1269750", bytes_of({0xC6, 0x97, 0x50, 0x00, 0x01})},
                      FrequencyCase{" 1299999", bytes_of({0xC9, 0x99, 0x99, 0x00, 0x01})},
                      FrequencyCase{" 1300000", bytes_of({0xC0, 0x00, 0x00, 0x00, 0x01})},
                      // The dropped thousands are not looked at.
                      FrequencyCase{" 1150000", bytes_of({0xC5, 0x00, 0x00, 0x00, 0x01})}),
    [](const ::testing::TestParamInfo<FrequencyCase>& case_info) {
      // gtest needs a unique name of letters, digits and underscores for each case, which the raw
      // text with its blank and dot is not.
      return case_name(case_info.param.text);
    });

TEST_F(ProgramTest, FrequencyCommandTakesTheScanEnginesNumberText) {
  // The engine passes number_text of the single; 144202.5 keeps its 100 Hz digit.
  EXPECT_EQ(frequency_command(number_text(144202.5f)), bytes_of({0x14, 0x42, 0x02, 0x50, 0x01}));
  EXPECT_EQ(frequency_command(number_text(1296100.0f)), bytes_of({0xC9, 0x61, 0x00, 0x00, 0x01}));
}

TEST_F(ProgramTest, FrequencyCommandWritesNothingAndLeavesItsHandlerInForce) {
  open_serial(kCom1Settings);
  const std::string command = frequency_command(" 145010");
  EXPECT_EQ(fm.wire(), "");
  // The engine writes the command after the call; a failure there is the
  // frequency function's: its message, the end, and no CAT off.
  fm.fail_serial_write(1, kDeviceIoError);
  EXPECT_TRUE(ends([&] { serial_print(command, false); }));
  EXPECT_EQ(trimmed(0, 1), "- error in frequency function  57");
  // Compares the untrimmed row, so that the blank after the number is covered too.
  EXPECT_EQ(row(0, 1).substr(0, 34), "- error in frequency function  57 ");
  // Neither the failed command nor a CAT off reached the wire.
  EXPECT_EQ(fm.wire(), "");
}

// An empty result is how mode_command refuses a text, so a caller must not take it for a command.
TEST(CatCommands, ModeCommands) {
  EXPECT_EQ(mode_command("FMN"), kModeFmn);
  EXPECT_EQ(mode_command("FM"), kModeFm);
  EXPECT_EQ(mode_command("USB"), kModeUsb);
  EXPECT_EQ(mode_command("LSB"), kModeLsb);
  // Exact equality only.
  EXPECT_EQ(mode_command("FM "), "");
  EXPECT_EQ(mode_command("fm"), "");
  EXPECT_EQ(mode_command(""), "");
}

TEST(CatCommands, FixedCommandsAreFiveBytes) {
  EXPECT_EQ(cat_on_command(), kCatOn);
  EXPECT_EQ(command_8e(), k8E);
  EXPECT_EQ(squelch_query(), kSquelchQuery);
  EXPECT_EQ(smeter_query(), kSmeterQuery);
  EXPECT_EQ(cat_off_command(), kCatOffFrame);
}

}  // namespace
}  // namespace korvel
