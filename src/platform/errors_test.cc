/*
 * Checks each path an error can take: recorded and resumed, ended by a handler, reported by the
 * platform, and the two nested cases. The slot tests raise an error inside ends(), which tells
 * whether the program ended, then compare the fake screen, the virtual clock and last_error. The
 * clock serves as evidence of waiting: it stays at 0 unless something waited, and it stops at the
 * time of the scripted key when the report did.
 */
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard.h"
#include "testing/program_test.h"

namespace korvel {
namespace {

using namespace korvel::testing;

TEST(ErrorMessage, TextsOfTheCodes) {
  struct Case {
    int code;
    const char* text;
  };
  // The last four rows have no case in error_message and must reach its default. 63 lies between
  // two known codes, 62 and 64, so a range check in place of the switch would show up here.
  const Case cases[] = {{5, "Illegal function call"},
                        {6, "Overflow"},
                        {14, "Out of string space"},
                        {24, "Device timeout"},
                        {25, "Device fault"},
                        {27, "Out of paper"},
                        {52, "Bad file name or number"},
                        {53, "File not found"},
                        {55, "File already open"},
                        {57, "Device I/O error"},
                        {61, "Disk full"},
                        {62, "Input past end of file"},
                        {64, "Bad file name"},
                        {69, "Communication-buffer overflow"},
                        {72, "Disk-media error"},
                        {75, "Path/File access error"},
                        {76, "Path not found"},
                        {0, "Unprintable error"},
                        {1, "Unprintable error"},
                        {63, "Unprintable error"},
                        {255, "Unprintable error"}};
  for (const auto& c : cases) EXPECT_EQ(error_message(c.code), c.text) << c.code;
}

class ErrorSlotTest : public ProgramTest {};

TEST_F(ErrorSlotTest, RecordAndResumeStoresTheCodeAndGoesOn) {
  install({"squelch_status", HandlerKind::record_and_resume, nullptr});
  EXPECT_TRUE(handler_installed());
  EXPECT_STREQ(handler_routine(), "squelch_status");
  int steps = 0;
  EXPECT_FALSE(ends([&] {
    raise_error(kDeviceIoError);
    // Counting this step proves that raise_error returned normally, which it does under a
    // record-and-resume handler alone.
    ++steps;  // the step after the failed one runs
  }));
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(last_error, kDeviceIoError);
}

TEST_F(ErrorSlotTest, EndingHandlerRunsItsStepsThenEndsTheProgram) {
  std::vector<int> seen;
  install({"pause", HandlerKind::ending, [&seen](int code) {
             seen.push_back(code);
             print("- error in pause subroutine ");
             print_number(static_cast<int16_t>(code));
             print_line();
           }});
  locate(5, 1);
  bool after = false;
  EXPECT_TRUE(ends([&] {
    raise_error(kDeviceTimeout);
    after = true;
  }));
  EXPECT_FALSE(after);
  EXPECT_EQ(seen, std::vector<int>{kDeviceTimeout});
  // The two blanks before 24 are one from the end of the printed text and one that print_number
  // puts in front of the number.
  EXPECT_EQ(trimmed(0, 5), "- error in pause subroutine  24");
  EXPECT_EQ(fm.now(), 0);  // no wait for a key
}

TEST_F(ErrorSlotTest, TheLastInstallIsTheOneInForce) {
  int ending_runs = 0;
  install({"smeter", HandlerKind::ending, [&](int) { ++ending_runs; }});
  install({"save_results", HandlerKind::record_and_resume, nullptr});
  EXPECT_FALSE(ends([] { raise_error(kDiskFull); }));
  EXPECT_EQ(ending_runs, 0);
  EXPECT_EQ(last_error, kDiskFull);

  // raise_error leaves last_error alone for an ending handler, so these steps store the code
  // themselves. Without that line the check for 9 below would still find 61 from the disk error.
  install({"scan_log", HandlerKind::ending, [&](int code) {
             ++ending_runs;
             last_error = static_cast<float>(code);
           }});
  EXPECT_TRUE(ends([] { raise_error(kSubscriptOutOfRange); }));
  EXPECT_EQ(ending_runs, 1);
  EXPECT_EQ(last_error, kSubscriptOutOfRange);
  // Ending the program does not empty the slot; the handler stays in force until another install
  // or reset_error_slot.
  EXPECT_STREQ(handler_routine(), "scan_log");

  reset_error_slot();
  EXPECT_FALSE(handler_installed());
  EXPECT_STREQ(handler_routine(), "");
}

TEST_F(ErrorSlotTest, WithoutAHandlerThePlatformReportEndsTheProgram) {
  color(14, 1);
  locate(3, 10);
  // The report waits for a key, so one is scripted in advance. Without it the virtual clock would
  // run to the machine's time limit.
  fm.press_at(2.0, FakeMachine::letter('x'));
  EXPECT_TRUE(ends([] { raise_error(kDeviceUnavailable); }));
  // The message starts at the cursor, column 10, which leaves nine blanks before it. The line end
  // then puts the prompt at column 1 of row 4.
  EXPECT_EQ(trimmed(0, 3), "         Device unavailable");
  EXPECT_EQ(trimmed(0, 4), "Hit any key to return to system");
  // The report sets no colours of its own, so both lines carry the 14 on 1 chosen above.
  EXPECT_EQ(cell(0, 3, 10), (Cell{'D', 14, 1}));
  EXPECT_EQ(cell(0, 4, 1), (Cell{'H', 14, 1}));
  EXPECT_NEAR(fm.now(), 2.0, 1e-9);  // it waited for the key
  EXPECT_EQ(last_error, 0);
}

TEST_F(ErrorSlotTest, TheReportWritesOnTheActivePage) {
  // Output goes to page 2 while page 0 stays blank, which the last check confirms.
  select_page(2, 0);
  locate(24, 1);
  fm.press_at(0.5, FakeMachine::enter());
  EXPECT_TRUE(ends([] { raise_error(99); }));
  // The line end on the last row of the text area scrolled it.
  EXPECT_EQ(trimmed(2, 23), "Unprintable error");
  EXPECT_EQ(trimmed(2, 24), "Hit any key to return to system");
  EXPECT_EQ(trimmed(0, 24), "");
}

TEST_F(ErrorSlotTest, AnErrorInTheEndingStepsGoesToTheReport) {
  int runs = 0;
  install({"scan_engine", HandlerKind::ending, [&runs](int) {
             ++runs;
             raise_error(kDeviceFault);  // CAT off failing, say
           }});
  fm.press_at(1.0, FakeMachine::enter());
  EXPECT_TRUE(ends([] { raise_error(kDeviceIoError); }));
  // A count of 1 shows that the nested error did not start the steps again. The screen shows the
  // nested error, Device fault, not the Device I/O error that began the ending.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(trimmed(0, 1), "Device fault");
  EXPECT_EQ(trimmed(0, 2), "Hit any key to return to system");

  // The slot is usable again afterwards.
  install({"squelch_status", HandlerKind::record_and_resume, nullptr});
  // This would end the program if ending_steps_running were still set, because raise_error tests
  // that flag before it looks at the handler.
  EXPECT_FALSE(ends([] { raise_error(kOverflow); }));
  EXPECT_EQ(last_error, kOverflow);
}

TEST_F(ErrorSlotTest, AnErrorDuringTheReportEndsAtOnce) {
  // A trapped key whose handler fails while the report waits for its key.
  define_key(15, 0, 59);
  set_key_handler(15, [] { raise_error(kIllegalFunctionCall); });
  key_enable(15);
  fm.press_at(1.0, FakeMachine::function_key(1));
  // Bounds the failure case: if the nested error did not end the wait, the clock would stop at 30
  // instead of 1.
  fm.set_time_limit(30);
  EXPECT_TRUE(ends([] { raise_error(kPathNotFound); }));
  EXPECT_NEAR(fm.now(), 1.0, 1e-9);
  EXPECT_EQ(trimmed(0, 1), "Path not found");
  EXPECT_EQ(trimmed(0, 2), "Hit any key to return to system");
  // The nested error prints nothing, since raise_error throws before reaching platform_report a
  // second time.
  EXPECT_EQ(trimmed(0, 3), "");
}

}  // namespace
}  // namespace korvel
