/*
 * Raises platform errors with each handler installed and checks what follows: an ending handler
 * writes its message, sends CAT off where its case says so and ends the program, while a
 * record-and-resume handler puts the code in last_error and lets the program go on. Parameterised
 * cases share one test body per kind; the single tests cover colours, a failing CAT off and the
 * replacement of one handler by the next. ends() tells whether the program ended, and fm keeps the
 * bytes sent.
 */
#include "control/error_handlers.h"

#include <ostream>
#include <string>

#include "platform/errors.h"
#include "platform/serial_channel.h"
#include "radio/cat.h"
#include "testing/case_names.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

struct EndingCase {
  void (*install_handler)();
  const char* row_text;  ///< row 1 after an error 57, as 80 characters less trailing blanks
  bool cat_off;
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.row_text;
}

class EndingHandlerTest : public ProgramTest, public ::testing::WithParamInterface<EndingCase> {
 protected:
  // Opened first because three of the five handlers write CAT off to the line.
  void SetUp() override { open_serial(kCom1Settings); }
};

TEST_P(EndingHandlerTest, WritesMessageAndCodeThenEnds) {
  const EndingCase& c = GetParam();
  c.install_handler();
  EXPECT_TRUE(ends([] { raise_error(kDeviceIoError); }));
  EXPECT_EQ(trimmed(0, 1), c.row_text);
  // The code is in the console number form: a blank behind the digits too.
  const std::string r = row(0, 1);
  EXPECT_EQ(r.substr(0, std::string(c.row_text).size() + 1), std::string(c.row_text) + " ");
  // A line end follows: the cursor is at the start of the next row.
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().col(), 1);
  // Without cat_off the wire must stay empty, so a handler that sends CAT off unasked fails too.
  EXPECT_EQ(fm.wire(), c.cat_off ? kCatOff : "");
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, EndingHandlerTest,
    ::testing::Values(
        EndingCase{install_pause_handler, "- error in pause subroutine  57", false},
        EndingCase{install_frequency_command_handler, "- error in frequency function  57", false},
        EndingCase{install_scan_engine_handler, "- error in scan.engine  57", true},
        EndingCase{install_smeter_handler, "- error in smeter function  57", true},
        // The code stands in the next print zone, column 29.
        EndingCase{install_scan_log_handler, "- error in scan.log          57", true}),
    [](const ::testing::TestParamInfo<EndingCase>& case_info) {
      return case_name(case_info.param.row_text);
    });

TEST_F(ProgramTest, ScanLogHandlerRecordsTheCodeBeforeItEnds) {
  open_serial(kCom1Settings);
  install_scan_log_handler();
  last_error = 0;
  EXPECT_TRUE(ends([] { raise_error(kDiskFull); }));
  EXPECT_EQ(last_error, 61.0f);
  EXPECT_EQ(screen().text_at(0, 1, 29, 4), " 61 ");
}

TEST_F(ProgramTest, EndingMessageGoesToTheCursorOfTheActivePageInTheColoursInForce) {
  open_serial(kCom1Settings);
  // Page 2 is written while page 0 is shown, so a message that went to the shown page would turn
  // up in the last check.
  select_page(2, 0);
  locate(20, 5);
  color(7, 1);
  install_smeter_handler();
  EXPECT_TRUE(ends([] { raise_error(kDeviceTimeout); }));
  // Four blanks, 27 characters of text and the number form " 24 " make 35 columns.
  EXPECT_EQ(row(2, 20).substr(0, 35), "    - error in smeter function  24 ");
  EXPECT_EQ(cell(2, 20, 5).fg, 7);
  EXPECT_EQ(cell(2, 20, 5).bg, 1);
  // Column 34 holds the last digit, so the number takes the colours as well; column 4, left of the
  // start, keeps its own background.
  EXPECT_EQ(cell(2, 20, 34).bg, 1);
  EXPECT_EQ(cell(2, 20, 4).bg, 0);
  EXPECT_EQ(trimmed(0, 20), "");
}

TEST_F(ProgramTest, CatOffThatFailsInsideAnEndingHandlerStillEnds) {
  open_serial(kCom1Settings);
  install_scan_engine_handler();
  // The error raised is 24 and the write fails with a different one, so the two rows tell which
  // failure was reported where.
  fm.fail_serial_write(1, kDeviceIoError);
  fm.press_at(1.0, FakeMachine::letter('x'));
  EXPECT_TRUE(ends([] { raise_error(kDeviceTimeout); }));
  // The message is written once; the failed CAT off gets the platform's report.
  EXPECT_EQ(trimmed(0, 1), "- error in scan.engine  24");
  EXPECT_EQ(trimmed(0, 2), "Device I/O error");
  EXPECT_EQ(fm.wire(), "");
}

struct ResumeCase {
  const char* name;
  void (*install_handler)();
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const ResumeCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordAndResumeTest : public ProgramTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(RecordAndResumeTest, RecordsTheCodeAndGoesOn) {
  GetParam().install_handler();
  last_error = 0;
  // Set only if raise_error returns to its caller, which tells a resumed program from one left
  // quietly.
  bool went_on = false;
  EXPECT_FALSE(ends([&] {
    raise_error(kFileNotFound);
    went_on = true;
  }));
  EXPECT_TRUE(went_on);
  EXPECT_EQ(last_error, 53.0f);
  EXPECT_EQ(trimmed(0, 1), "");
  EXPECT_EQ(fm.wire(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, RecordAndResumeTest,
    ::testing::Values(ResumeCase{"squelch", install_squelch_handler},
                      ResumeCase{"range_setup", install_range_setup_handler},
                      ResumeCase{"load_scan_file", install_load_scan_file_handler},
                      ResumeCase{"status_screen", install_status_screen_handler},
                      ResumeCase{"save_results", install_save_results_handler},
                      ResumeCase{"print_results", install_print_results_handler}),
    NameField());

TEST_F(ProgramTest, TheLastInstallIsInForce) {
  open_serial(kCom1Settings);
  install_smeter_handler();
  // The squelch handler replaces the smeter one whole: the error no longer ends the program, and
  // no message or CAT off of the smeter's appears.
  install_squelch_handler();
  EXPECT_FALSE(ends([] { raise_error(kDeviceIoError); }));
  install_pause_handler();
  EXPECT_TRUE(ends([] { raise_error(kDeviceIoError); }));
  EXPECT_EQ(trimmed(0, 1), "- error in pause subroutine  57");
  EXPECT_EQ(fm.wire(), "");
}

}  // namespace
}  // namespace korvel
