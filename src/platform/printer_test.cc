#include "platform/printer.h"

#include <gtest/gtest.h>

#include "platform/channels.h"
#include "testing/program_test.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// The printer LPT1 on the fake machine, with errors recorded in last_error.
class PrinterTest : public ProgramTest {
 protected:
  PrinterTest() {
    install({"test", HandlerKind::record_and_resume, nullptr});
    last_error = 0;
  }
};

TEST_F(PrinterTest, PrinterLinesEndWithCrLfAndKeepToEightyColumns) {
  lprint("Start Time: ");
  lprint("12:00:00");
  lprint_line_end();
  lprint("No. Passes:");
  lprint_number(int32_t{3});
  lprint_line_end();
  lprint("a");
  lprint_tab(5);
  lprint_number(1.5f);
  lprint_zone();
  lprint("b");
  lprint_line_end();
  lprint(std::string(75, '-'));
  lprint("123456");  // does not fit: a new line first
  lprint_tab(3);     // already past column 3
  lprint("c");
  lprint(std::string(69, '='));
  lprint_zone();  // from column 71 on the next zone is on the next line
  lprint("d");
  lprint_line_end();
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(fm.printout,
            "Start Time: 12:00:00\r\n"
            "No. Passes: 3 \r\n"
            "a   "
            " 1.5 "
            "     "
            "b\r\n" +
                std::string(75, '-') + "\r\n123456\r\n  c" + std::string(69, '=') + "\r\nd\r\n");
}

TEST_F(PrinterTest, PrinterFaultsRaiseTheMachinesCode) {
  fm.printer_fail_after(5, kOutOfPaper);
  lprint("Start Time: ");
  EXPECT_EQ(last_error, kOutOfPaper);
  EXPECT_EQ(fm.printout, "Start");
  close_all();
  EXPECT_EQ(fm.printer_jobs_ended, 1);  // the printout was under way
}

// A spooler command that fails says so only when the job ends: raised like a
// write's error, except when everything is being closed.
TEST_F(PrinterTest, AJobThatFailsAtItsEndRaisesItsCode) {
  fm.printer_job_result = kDeviceFault;
  lprint("x");
  lprint_line_end();
  EXPECT_EQ(last_error, 0);
  printer_end_job();
  EXPECT_EQ(last_error, kDeviceFault);
  EXPECT_EQ(fm.printer_jobs_ended, 1);
  last_error = 0;
  lprint("y");
  close_all();
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(fm.printer_jobs_ended, 2);
}

}  // namespace
}  // namespace korvel
