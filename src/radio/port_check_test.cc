/*
 * Runs open_cat_port against a fake machine and checks what the user and the radio would see: the
 * screen, the port, the bytes on the wire and whether the program ended. The radio is scripted,
 * simulated or absent, and must be set up before check() is called, as must a failure, key press
 * or signal. The expected wire tells how far the run got: CAT on, then the squelch query, then the
 * 8E command once the radio has answered. Write faults are placed by counting those writes.
 */
#include "radio/port_check.h"

#include <ostream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "radio/cat.h"
#include "testing/case_names.h"
#include "testing/fake_link.h"
#include "testing/program_test.h"
#include "testing/scripted_radio.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

class PortCheckTest : public ProgramTest {
 protected:
  /// Runs the port check; true when the program ended in it.
  bool check(const std::string& command_line) {
    // The program's end is an exception, which ends() reports as true; the file name lands in the
    // fixture's own member.
    return ends([&] { open_cat_port(command_line, name); });
  }
  /// Rows 1..n of page 0, trailing blanks dropped.
  std::vector<std::string> rows(int n) const {
    std::vector<std::string> out;
    for (int r = 1; r <= n; ++r) out.push_back(trimmed(0, r));
    return out;
  }
  /// True when some row of the active page holds the text.
  bool on_screen(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (row(screen().active_page(), r).find(text) != std::string::npos) return true;
    return false;
  }
  // Starts empty, and open_cat_port leaves it so for a bare switch or a refused line.
  std::string name;
};

class AnsweringRadioTest : public PortCheckTest, public ::testing::WithParamInterface<int> {};

TEST_P(AnsweringRadioTest, PassesWhetherTheSquelchIsOpenOrClosed) {
  // Only the squelch query gets a reply. Its first byte varies, as any status but the no-reply
  // code lets the check pass.
  script_radio(fm, {{kSquelchQuery, reply_of(GetParam())}});
  EXPECT_FALSE(check("/1"));
  EXPECT_EQ(fm.wire(), kCatOn + kSquelchQuery + k8E);
  // Each command is one write of five bytes.
  ASSERT_EQ(fm.writes().size(), 3u);
  for (const auto& w : fm.writes()) EXPECT_EQ(w.second.size(), 5u);
  EXPECT_TRUE(fm.serial_is_open());
  // Banner only; nothing else is written when the radio answers.
  EXPECT_EQ(rows(3), (std::vector<std::string>{"Korvel Version 1.7", "", ""}));
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(last_error, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(FirstReplyBytes, AnsweringRadioTest, ::testing::Values(128, 0, 255),
                         [](const ::testing::TestParamInfo<int>& case_info) {
                           return "first_byte_" + std::to_string(case_info.param);
                         });

TEST_F(PortCheckTest, BannerInBlackOnWhiteThenWhiteOnBlack) {
  // /3 is refused before a port is opened, so no radio is needed, and its message puts text in row
  // 3 in the colours set after the banner.
  EXPECT_TRUE(check("/3"));
  EXPECT_EQ(cell(0, 1, 1).fg, 0);
  EXPECT_EQ(cell(0, 1, 1).bg, 7);
  // Column 18 holds the last character of the banner.
  EXPECT_EQ(cell(0, 1, 18).bg, 7);
  EXPECT_EQ(cell(0, 3, 1).fg, 7);
  EXPECT_EQ(cell(0, 3, 1).bg, 0);
  EXPECT_EQ(screen().fg(), 7);
  EXPECT_EQ(screen().bg(), 0);
}

TEST_F(PortCheckTest, BannerClearsTheScreenFirst) {
  locate(10, 5);
  print("OLD TEXT");
  sim::SimulatedRadio radio(fm, sim::Band{});  // squelch closed
  // The result is not looked at, since only the screen matters here.
  check("/1");
  EXPECT_EQ(trimmed(0, 1), "Korvel Version 1.7");
  EXPECT_EQ(trimmed(0, 10), "");
}

struct SwitchCase {
  const char* name;
  const char* command_line;
  int port;
  const char* file_name;
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << '"' << c.command_line << '"';
}

class PortSwitchTest : public PortCheckTest, public ::testing::WithParamInterface<SwitchCase> {};

// Whatever the last two characters are, they are cut: "/2 TEST.DAT" gives "/2 TEST.D" and "/1 "
// gives "/". A line of just two characters leaves the name untouched, so it stays empty.
TEST_P(PortSwitchTest, OpensThePortAndTakesTheLineLessItsLastTwoCharacters) {
  const SwitchCase& c = GetParam();
  sim::SimulatedRadio radio(fm, sim::Band{});  // squelch closed
  EXPECT_FALSE(check(c.command_line));
  EXPECT_EQ(fm.serial_port(), c.port);
  EXPECT_EQ(name, c.file_name);
  EXPECT_EQ(fm.wire(), kCatOn + kSquelchQuery + k8E);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, PortSwitchTest,
    ::testing::Values(SwitchCase{"com1", "/1", 1, ""}, SwitchCase{"com2", "/2", 2, ""},
                      SwitchCase{"file_com2", "TEST.DAT/2", 2, "TEST.DAT"},
                      SwitchCase{"file_com1", "TEST.DAT/1", 1, "TEST.DAT"},
                      SwitchCase{"one_letter_file", "A/1", 1, "A"},
                      SwitchCase{"switch_before_file", "/2 TEST.DAT", 2, "/2 TEST.D"},
                      SwitchCase{"trailing_blank", "/1 ", 1, "/"}),
    NameField());

struct RefusedCase {
  const char* name;
  const char* command_line;
  std::vector<std::string> rows;  ///< rows 1..7
  int cursor_row;                 ///< where the cursor waits after the block
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << '"' << c.command_line << '"';
}

class RefusedSwitchTest : public PortCheckTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSwitchTest, WritesItsBlockAndEndsWithoutOpeningAPort) {
  const RefusedCase& c = GetParam();
  // This radio would answer, so a silent one cannot be the reason the program ends.
  sim::SimulatedRadio radio(fm, sim::Band{});  // squelch closed
  EXPECT_TRUE(check(c.command_line));
  EXPECT_EQ(rows(7), c.rows);
  EXPECT_FALSE(fm.serial_is_open());
  EXPECT_EQ(fm.wire(), "");
  EXPECT_EQ(name, "");
  // Each line ended: the cursor waits at the start of the row after the block.
  EXPECT_EQ(screen().row(), c.cursor_row);
  EXPECT_EQ(screen().col(), 1);
}

// The block for a line that is empty or has no slash. The banner and five lines fill rows 1 to 6,
// so the cursor waits in row 7.
const std::vector<std::string> kNotSpecified = {"Korvel Version 1.7",
                                                "Comport not specified.",
                                                "Run with comport switch",
                                                "      KORVEL /x",
                                                "x=1 for COM 1 or x=2 for COM 2.",
                                                "Run: 'KORVEL ?' for help.",
                                                ""};
// The block for a line with a slash but neither /1 nor /2. It fills four rows, a blank one
// included, so the cursor waits in row 5.
const std::vector<std::string> kInvalid = {
    "Korvel Version 1.7", "", "- invalid comport.", "- RUN 'KORVEL ?' for help.", "", "", ""};

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RefusedSwitchTest,
    ::testing::Values(RefusedCase{"nothing", "", kNotSpecified, 7},
                      RefusedCase{"file_only", "TEST.DAT", kNotSpecified, 7},
                      RefusedCase{"digit_without_slash", "TEST.DAT 1", kNotSpecified, 7},
                      RefusedCase{"com3", "/3", kInvalid, 5},
                      RefusedCase{"slash_without_digit", "TEST.DAT/", kInvalid, 5},
                      RefusedCase{"digit_before_slash", "1/", kInvalid, 5}),
    NameField());

TEST_F(PortCheckTest, SilentRadioGivesTheThirdBlockAfterHalfASecond) {
  // No radio is attached, so nothing answers the query.
  EXPECT_TRUE(check("/1"));
  EXPECT_EQ(rows(5),
            (std::vector<std::string>{"Korvel Version 1.7", "", "- Squelch not responding.",
                                      "- Is comport connected to CAT?", ""}));
  EXPECT_EQ(screen().row(), 5);
  // The 8E command is sent only after an answer, so it is absent here.
  EXPECT_EQ(fm.wire(), kCatOn + kSquelchQuery);  // no CAT off
  ASSERT_EQ(fm.writes().size(), 2u);
  // Each write is kept with its time; the second is the squelch query, from which the wait is
  // measured.
  const double query_at = fm.writes()[1].first;
  EXPECT_GT(fm.now() - query_at, 0.5);
  EXPECT_LT(fm.now() - query_at, 0.6);
  EXPECT_FALSE(fm.serial_is_open());
}

TEST_F(PortCheckTest, ShortReplyCountsAsNoAnswer) {
  sim::SimulatedRadio radio(fm, {145.0});  // open where it is tuned
  // The squelch is open at this frequency, but a reply cut short must not be read as that.
  radio.model.faults.short_reply = 3;
  EXPECT_TRUE(check("/2"));
  EXPECT_EQ(trimmed(0, 3), "- Squelch not responding.");
}

TEST_F(PortCheckTest, BothSwitchesEndWithThePlatformReportForFileAlreadyOpen) {
  sim::SimulatedRadio radio(fm, sim::Band{});  // squelch closed
  // The report waits for a key; this press lets it end.
  fm.press_at(1.0, FakeMachine::letter('x'));
  // /1 opens COM1 first, and the open for /2 then fails because the channel is in use. Both come
  // before CAT on, so the wire stays empty.
  EXPECT_TRUE(check("/1/2"));
  EXPECT_TRUE(on_screen(error_message(kFileAlreadyOpen)));
  EXPECT_TRUE(on_screen("Hit any key to return to system"));
  EXPECT_FALSE(on_screen("- invalid comport."));
  EXPECT_EQ(fm.wire(), "");
  EXPECT_EQ(fm.writes().size(), 0u);
}

TEST_F(PortCheckTest, PortThatCannotBeOpenedEndsWithThePlatformReport) {
  sim::SimulatedRadio radio(fm, sim::Band{});  // squelch closed
  fm.fail_serial_open(2, kDeviceUnavailable);
  fm.press_at(1.0, FakeMachine::letter('x'));
  EXPECT_TRUE(check("TEST.DAT/2"));
  EXPECT_TRUE(on_screen(error_message(kDeviceUnavailable)));
  EXPECT_TRUE(on_screen("Hit any key to return to system"));
  EXPECT_EQ(fm.writes().size(), 0u);
  EXPECT_FALSE(on_screen("- Squelch not responding."));
}

TEST_F(PortCheckTest, FailedWriteOfThe8ECommandIsRecordedAndTheCheckReturns) {
  sim::SimulatedRadio radio(fm, {145.0});  // open where it is tuned
  // The third write is the 8E command, after CAT on and the squelch query.
  fm.fail_serial_write(3, kDeviceIoError);
  // By then the check has its answer, so the failure leaves only its code in last_error, with no
  // message and no end.
  EXPECT_FALSE(check("/1"));
  EXPECT_EQ(last_error, 57.0f);
  EXPECT_EQ(fm.wire(), kCatOn + kSquelchQuery);
  EXPECT_EQ(trimmed(0, 2), "");
}

TEST_F(PortCheckTest, SignalDuringTheRadioCheckSendsCatOffAndEnds) {
  // A short reply wakes the wait at 0.3 s; the signal was caught meanwhile.
  sim::SimulatedRadio radio(fm, {145.0});
  radio.model.faults.short_reply = 3;
  radio.model.faults.latency = 0.3;
  fm.on_wait = [](FakeMachine& m) {
    // Two writes mean that CAT on and the query are out, so the signal falls in the wait for the
    // reply.
    if (m.writes().size() == 2) m.signal();
  };
  EXPECT_TRUE(check("/1"));
  EXPECT_EQ(fm.wire(), kCatOn + kSquelchQuery + kCatOff);
  EXPECT_FALSE(fm.serial_is_open());
  EXPECT_FALSE(on_screen("- Squelch not responding."));
}

TEST_F(PortCheckTest, SignalCaughtBeforeCatOnIsTakenWithCatOff) {
  sim::SimulatedRadio radio(fm, sim::Band{});  // squelch closed
  fm.signal();
  // The action for a signal is installed after CAT on, so an earlier signal is held until then.
  // The wire shows it taken once the squelch query is out, before the 8E command.
  EXPECT_TRUE(check("/2"));
  EXPECT_EQ(fm.wire(), kCatOn + kSquelchQuery + kCatOff);
}

TEST_F(PortCheckTest, SimulatedRadioAnswersOnlyAfterCatOn) {
  sim::SimulatedRadio radio(fm, {145.5});
  EXPECT_FALSE(check("TEST.DAT/1"));
  EXPECT_TRUE(radio.model.cat_on());
  EXPECT_EQ(name, "TEST.DAT");
  EXPECT_EQ(radio.model.frames(), 3);
  EXPECT_EQ(fm.wire(), kCatOn + kSquelchQuery + k8E);
}

TEST_F(PortCheckTest, SimulatedRadioThatStaysSilentFailsTheCheck) {
  sim::SimulatedRadio radio(fm, {145.5});
  radio.model.faults.no_reply = true;
  EXPECT_TRUE(check("/2"));
  EXPECT_EQ(trimmed(0, 3), "- Squelch not responding.");
  EXPECT_TRUE(radio.model.cat_on());  // left on: the check sends no CAT off
}

}  // namespace
}  // namespace korvel
