#include "results/print_results.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "control/state.h"
#include "platform/clock.h"
#include "testing/program_test.h"
#include "testing/results_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

const std::string kKeys =
    std::string(40, ' ') + "KEYS: P to print,  S/W/F/Y save to file" + std::string(1, ' ');

/// Remembers every write the program tries on the printer, failed ones too.
struct TracingMachine : FakeMachine {
  std::vector<std::pair<double, std::string>> attempts;
  int printer_write(std::string_view bytes) override {
    attempts.emplace_back(now(), std::string(bytes));
    return FakeMachine::printer_write(bytes);
  }
  std::string attempted() const {
    std::string all;
    for (const auto& a : attempts) all += a.second;
    return all;
  }
};

class PrintResultsTest : public ProgramTest {
 protected:
  PrintResultsTest() {
    power_on(pm);
    reset_program_state();
    view_reset();
    max_page = 7;
    start_time = "09:14:07";
    pass_count = 1234;
  }

  void print_table() {
    ScanLogTable& s = scan_log_table;
    print_results(s.frequency, s.smeter_min, s.smeter_max, s.first_heard, s.last_heard, s.hits,
                  s.log_count);
  }

  void expect_keys_line_back(int page) {
    EXPECT_EQ(row(page, 24), kKeys);
    EXPECT_EQ(cell(page, 24, 41).fg, 7);
    EXPECT_EQ(cell(page, 24, 41).bg, 1);
  }

  TracingMachine pm;
};

// Started 75 s after noon, so the end time reads 12:01:15.
TEST_F(PrintResultsTest, FourEntryPrintoutMatchesTheExpectedPrintout) {
  fill_four_entries();
  idle(75);
  print_table();
  EXPECT_EQ(pm.printout, expected_file("four_entries_printout.txt"));
  EXPECT_EQ(pm.printer_jobs_ended, 1);
  EXPECT_EQ(last_error, 0);
  expect_keys_line_back(0);
}

TEST_F(PrintResultsTest, OneEntryPrintsSevenLines) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  pass_count = 7;
  print_table();
  const auto lines = crlf_lines(pm.printout);
  ASSERT_EQ(lines.size(), 7u) << pm.printout;
  EXPECT_EQ(lines[0], "Start Time: 09:14:07");
  EXPECT_EQ(lines[1], "End Time:   12:00:00");
  EXPECT_EQ(lines[2], "No. Passes: 7 ");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Freq.      Hits  .S-Meter.   Time Range ");
  EXPECT_EQ(lines[5], "145.010    3      20   45    12:01 12:34");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(pm.printout.substr(pm.printout.size() - 4), "\r\n\r\n") << "no form feed";
}

// The notice stands 300 ms on the entry page before anything is printed.
TEST_F(PrintResultsTest, NoticeOnTheEntryPageBeforeThePrintout) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  entry_page = 3;
  shown_page = 1;
  std::string notice;
  Cell notice_cell;
  int shown_during = -1;
  std::size_t printed_during = 99;
  pm.on_wait = [&](FakeMachine&) {
    if (shown_during < 0) {
      notice = screen().row_text(3, 24);
      notice_cell = screen().cell(3, 24, 1);
      shown_during = screen().shown_page();
      printed_during = pm.printout.size();
    }
  };
  print_table();
  EXPECT_EQ(notice, "- printing" + std::string(70, ' '));
  EXPECT_EQ(notice_cell.fg, 0);
  EXPECT_EQ(notice_cell.bg, 3);
  EXPECT_EQ(shown_during, 3);
  EXPECT_EQ(printed_during, 0u);
  ASSERT_FALSE(pm.attempts.empty());
  EXPECT_GE(pm.attempts.front().first, 0.3 - 0.01);
  EXPECT_EQ(shown_page, 1) << "the page keys' page is not changed";
  expect_keys_line_back(3);
}

struct PrinterFault {
  int code;
  const char* message;
};

// A printer that fails in the first line: the message after that line, and no
// later line is even tried. The print handler, not the pause's, is in force,
// so the program goes on.
TEST_F(PrintResultsTest, PrinterErrorInTheFirstLineStopsThePrintout) {
  const PrinterFault cases[] = {
      {24, "- Printer Error 24       "},
      {27, "- Printer Error 27       "},
  };
  fill_four_entries();
  for (const PrinterFault& c : cases) {
    pm.printout.clear();
    pm.attempts.clear();
    pm.printer_jobs_ended = 0;
    pm.printer_fail_after(5, c.code);
    Row24Watch watch;
    watch.attach(pm, 0);
    const bool ended = ends([&] { print_table(); });
    pm.on_wait = nullptr;

    EXPECT_FALSE(ended) << c.code;
    EXPECT_EQ(pm.printout, "Start");
    EXPECT_EQ(pm.attempted(), "Start Time: 09:14:07\r\n") << c.code;
    const double shown = watch.first_time(c.message);
    ASSERT_GE(shown, 0) << c.code;
    EXPECT_GE(pm.now() - shown, 1.0 - 0.01);
    EXPECT_EQ(last_error, 0);
    EXPECT_EQ(pm.printer_jobs_ended, 1);
    expect_keys_line_back(0);
  }
}

// A failure inside an entry is found after that entry's line: the printout
// stops there, without the closing empty line.
TEST_F(PrintResultsTest, PrinterErrorInAnEntryEndsAfterThatLine) {
  fill_four_entries();
  idle(75);
  const std::string full = expected_file("four_entries_printout.txt");
  const std::size_t second_entry = full.find("145.010");
  pm.printer_fail_after(second_entry + 3, 25);
  Row24Watch watch;
  watch.attach(pm, 0);
  print_table();

  EXPECT_EQ(pm.printout, full.substr(0, second_entry + 3));
  const std::string tried = pm.attempted();
  EXPECT_EQ(tried.substr(0, second_entry + 7), full.substr(0, second_entry + 7));
  EXPECT_EQ(tried.substr(tried.size() - 2), "\r\n") << "the failing line was finished";
  EXPECT_EQ(tried.find("145.012"), std::string::npos) << "no later entry was tried";
  EXPECT_GE(watch.first_time("- Printer Error 25       "), 0);
  EXPECT_EQ(pm.printer_jobs_ended, 1);
  EXPECT_EQ(last_error, 0);
}

// A spooler command reports a failed job only when the job ends, after the
// last line: the whole printout was sent, then the printer error is shown as
// after any other line.
TEST_F(PrintResultsTest, AJobThatFailsAtItsEndShowsThePrinterError) {
  const PrinterFault cases[] = {
      {24, "- Printer Error 24       "},
      {25, "- Printer Error 25       "},
  };
  fill_four_entries();
  idle(75);
  const std::string full = expected_file("four_entries_printout.txt");
  for (const PrinterFault& c : cases) {
    pm.printout.clear();
    pm.printer_jobs_ended = 0;
    pm.printer_job_result = c.code;
    Row24Watch watch;
    watch.attach(pm, 0);
    const double start = pm.now();
    print_table();
    pm.on_wait = nullptr;

    // Every line went out, the closing empty one too (only the end time moves on).
    auto got = crlf_lines(pm.printout), want = crlf_lines(full);
    ASSERT_EQ(got.size(), want.size()) << c.code;
    got[1] = want[1] = "";
    EXPECT_EQ(got, want) << c.code;
    const double shown = watch.first_time(c.message);
    ASSERT_GE(shown, 0) << c.code;
    EXPECT_GE(shown - start, 0.3 - 0.01);
    EXPECT_GE(pm.now() - shown, 1.0 - 0.01);
    EXPECT_EQ(pm.printer_jobs_ended, 1) << "the job is ended once";
    EXPECT_EQ(last_error, 0);
    expect_keys_line_back(0);
  }
}

}  // namespace
}  // namespace korvel
