/*
 * Covers the joining of the command line and full runs of run_program on a fake machine, most with
 * a simulated radio attached. After a run the tests look at the bytes sent, the screen, and shared
 * program state such as plan, pass_count and scan_log_table. A scan goes on until something stops
 * it, so a test presses ESC, cuts the machine's time limit at a chosen tune, or injects a fault.
 * The fixture's run() tells a program that came back by itself from one stopped by the limit.
 */
#include "program/main_sequence.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "control/keys.h"
#include "log/scan_log_table.h"
#include "platform/keyboard.h"
#include "testing/esc_in_pass.h"
#include "testing/fake_link.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// The arguments "" and "?" join to " ?", and trimming the front leaves "?". The 0xE9 bytes come
// through unchanged, as only a..z are upper-cased.
TEST(CommandLineTail, JoinsArgumentsAndUpperCasesOnlyLetters) {
  struct Case {
    std::vector<const char*> args;
    std::string typed;
    std::string tail;
  } cases[] = {
      {{}, "", ""},
      {{"/1"}, "/1", "/1"},
      {{"test.dat/1"}, "test.dat/1", "TEST.DAT/1"},
      {{"test.dat", "/1"}, "test.dat /1", "TEST.DAT /1"},
      {{"  a:scan.dat/2"}, "a:scan.dat/2", "A:SCAN.DAT/2"},
      {{"/1 "}, "/1 ", "/1 "},  // trailing blanks stay
      {{"", "?"}, "?", "?"},
      {{"\xe9t\xe9.dat/1"}, "\xe9t\xe9.dat/1", "\xe9T\xe9.DAT/1"},
  };
  for (const Case& c : cases) {
    const std::string typed =
        typed_command_line_tail(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(typed, c.typed);
    EXPECT_EQ(command_line_tail(typed), c.tail) << c.typed;
  }
  EXPECT_EQ(command_line_tail("   /2"), "/2");
}

class MainSequenceTest : public ProgramTest {
 protected:
  // fm belongs to the base class and so exists before the radio is attached to it. The hook reads
  // stop_at_tune at each tune, so a test may set it after construction; tunes count from 1, and
  // the default 0 therefore never stops a run.
  MainSequenceTest() : radio(fm, sim::Band{}) {
    radio.on_tune = [this](FakeMachine& m, long n) {
      if (n == stop_at_tune) m.set_time_limit(m.now());
    };
  }

  /// Runs the program; true when it came back by itself, false at the time limit.
  bool run(const std::string& typed_tail, int expected_status = 0) {
    // The time limit's exception is not a ProgramEnd: run_program's catch-all closes the channels
    // and rethrows it, so no status exists to compare. Bytes may also be sent on that way out,
    // which is why tests stopped by the limit check only the first writes.
    try {
      EXPECT_EQ(run_program(fm, typed_tail), expected_status);
    } catch (const FakeMachine::TimeLimit&) {
      return false;
    }
    return true;
  }

  void quit_in_pass(int32_t pass) { fm.on_wait = testing::esc_in_pass(pass); }

  sim::SimulatedRadio radio;  ///< the squelch is closed everywhere until a test opens it
  int stop_at_tune = 0;
};

TEST_F(MainSequenceTest, QuestionMarkAnywhereShowsHelpAndOpensNothing) {
  for (const char* tail : {"?", "/1 ?", "test?.dat/1", "? /2"}) {
    power_on(fm);
    // One key for each of the five help pages.
    fm.type("12345");
    EXPECT_TRUE(run(tail)) << tail;
    EXPECT_FALSE(fm.serial_is_open()) << tail;
    EXPECT_TRUE(fm.wire().empty()) << tail;
    EXPECT_EQ(trimmed(0, 25), "- press any key to EXIT help") << tail;
    // main_sequence defines the trapped keys before it turns to help, yet none may be left enabled
    // afterwards.
    for (int k = kKeyEsc; k <= kKeyY; ++k) EXPECT_EQ(key_state(k), KeyState::disabled) << k;
  }
}

TEST_F(MainSequenceTest, FileScanRunsItsPassesAndEscSwitchesCatOff) {
  // Mode and delay come first, then the frequencies. 433.5 is listed before 145.01, but the
  // expected bytes below tune 145.010 first: the scan goes in ascending order.
  fm.files["test.dat"] = "FM\r\n100\r\n433.5\r\n145.01\r\n";
  radio.model.band = sim::steady_signals({433.5});
  quit_in_pass(3);
  EXPECT_TRUE(run("test.dat/1"));

  // The frequency is packed two digits to a byte: 14 50 10 00 is 145.01000 MHz. The explicit
  // length is needed because the zero byte would otherwise end the string early.
  const std::string tune_145010("\x14\x50\x10\x00\x01", 5);
  const std::string tune_433500("\x43\x35\x00\x00\x01", 5);
  std::string expected = kCatOn + kSquelchQuery + k8E + kModeFm;
  // Two full passes: both frequencies get a squelch query, but the S-meter is read only at 433.5,
  // where the signal is.
  for (int pass = 1; pass <= 2; ++pass) {
    expected += tune_145010 + kSquelchQuery;
    expected += tune_433500 + kSquelchQuery + kSmeterQuery;
  }
  // ESC in pass 3 takes effect after the first frequency's squelch query, so 433.5 is not tuned a
  // third time.
  expected += tune_145010 + kSquelchQuery + kCatOff;
  EXPECT_EQ(fm.wire(), expected);
  EXPECT_EQ(plan.range_start, 0);
  EXPECT_EQ(plan.count, 2);
  EXPECT_EQ(max_page, 7);
  EXPECT_EQ(scan_log_table.log_count, 1);
  // The table counts from 1. The signal was heard in passes 1 and 2, and pass 3 ended before
  // reaching it.
  EXPECT_EQ(scan_log_table.hits[1], 2);
  EXPECT_EQ(trimmed(0, 1).substr(0, 33), "Scanning Frequencies In: TEST.DAT");
  EXPECT_EQ(screen().text_at(0, 4, 2, 7), "433.500");
  EXPECT_FALSE(fm.serial_is_open());
  EXPECT_EQ(fm.open_file_count(), 0);
}

TEST_F(MainSequenceTest, FileNameMayStandApartFromTheSwitch) {
  fm.files["test.dat"] = "USB\r\n100\r\n145.01\r\n";
  // With a single frequency in the file, the second tune already belongs to pass 2.
  stop_at_tune = 2;
  EXPECT_FALSE(run("test.dat /1"));
  EXPECT_EQ(plan.mode, "USB");
  EXPECT_EQ(plan.count, 1);
  const std::vector<std::string> w = serial_writes();
  ASSERT_GE(w.size(), 5u);
  // CAT on, the squelch query and 8E are writes 0 to 2, so the mode command is at index 3.
  EXPECT_EQ(w[3], kModeUsb);
}

TEST_F(MainSequenceTest, RangeScanCountsItsFrequenciesAndSteps) {
  // The dialog's answers in order: start and stop in MHz, step in KHz, delay, mode. The plan keeps
  // the range in KHz, so 144 becomes 144000.
  fm.type_at(0.1, "144\r144.1\r25\r100\rf\r");
  stop_at_tune = 6;
  EXPECT_FALSE(run("/1"));

  EXPECT_EQ(plan.range_start, 144000);
  EXPECT_EQ(plan.range_stop, 144100);
  // Both ends count: 100 KHz in steps of 25 gives 144.000, .025, .050, .075 and .100.
  EXPECT_EQ(plan.count, 5);
  EXPECT_EQ(pass_count, 2);
  EXPECT_EQ(radio.model.frequency_hz(), 144'000'000);  // the sixth tune starts pass 2
  EXPECT_EQ(trimmed(0, 1).substr(0, 58),
            "SCAN: 144.000 MHz - 144.100 MHz   Step: 25 KHz    Mode: FM");
  const std::vector<std::string> w = serial_writes();
  ASSERT_GE(w.size(), 5u);
  EXPECT_EQ(w[0], kCatOn);
  EXPECT_EQ(w[1], kSquelchQuery);
  EXPECT_EQ(w[2], k8E);
  EXPECT_EQ(w[3], kModeFm);
  EXPECT_EQ(w[4], std::string("\x14\x40\x00\x00\x01", 5));
}

TEST_F(MainSequenceTest, EscAfterTheDialogEndsAtTheFirstKeyWindow) {
  // ESC follows the last answer directly. main_sequence holds the key once the dialog is done, so
  // the press waits for the scan, which still makes one tune and one squelch query before CAT off.
  fm.type_at(0.1, "144\r144.1\r25\r100\rf\r\x1b");
  EXPECT_TRUE(run("/1"));
  const std::vector<std::string> w = serial_writes();
  ASSERT_EQ(w.size(), 7u);
  EXPECT_EQ(w[4], std::string("\x14\x40\x00\x00\x01", 5));
  EXPECT_EQ(w[5], kSquelchQuery);
  EXPECT_EQ(w[6], kCatOff);
}

TEST_F(MainSequenceTest, EscDuringTheDialogQuitsWithCatOff) {
  // The literal is split because a hex escape takes in every hex digit that follows: "\x1b4" would
  // be read as one character.
  fm.type_at(0.1,
             "14\x1b"
             "4\r");
  EXPECT_TRUE(run("/1"));
  const std::vector<std::string> w = serial_writes();
  // Only the port check's three writes come before CAT off; no mode is set and nothing is tuned.
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[3], kCatOff);
}

TEST(MainSequenceOnTheTransceiverModel, FileScanLogsWhatTheRadioHears) {
  FakeMachine fm;
  sim::SimulatedRadio radio(fm, {145.500, 433.500});  // S-meter reads 80
  fm.files["test.dat"] = "FM\r\n100\r\n433.5\r\n145.0\r\n145.5\r\n";
  // The hook is called again and again during pass 4, so `pressed` limits it to a single ESC.
  // Passes 1 to 3 are complete by then, which gives the three hits per signal expected below.
  fm.on_wait = [pressed = false](FakeMachine& m) mutable {
    if (pass_count == 4 && !pressed) {
      m.press(FakeMachine::esc());
      pressed = true;
    }
  };
  EXPECT_EQ(run_program(fm, "test.dat/1"), 0);

  EXPECT_FALSE(radio.model.cat_on());
  EXPECT_EQ(radio.model.mode(), "FM");
  // 145.0 is scanned too but carries no signal, so it gets no row. The rows stand in scan order,
  // in KHz, although the file lists 433.5 first.
  ASSERT_EQ(scan_log_table.log_count, 2);
  EXPECT_EQ(scan_log_table.frequency[1], 145500.0f);
  EXPECT_EQ(scan_log_table.frequency[2], 433500.0f);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(scan_log_table.hits[i], 3) << i;
    EXPECT_EQ(scan_log_table.smeter_min[i], 80) << i;
    EXPECT_EQ(scan_log_table.smeter_max[i], 80) << i;
  }
  EXPECT_EQ(screen().text_at(0, 4, 1, 20), " 145.500  3     80  ");
  EXPECT_EQ(screen().text_at(0, 5, 1, 20), " 433.500  3     80  ");
  EXPECT_EQ(fm.wire().substr(fm.wire().size() - 6), kCatOff);
}

TEST_F(MainSequenceTest, RangeDialogWithoutKeyboardEndsWithCatOff) {
  // Nothing can ever answer the dialog (no terminal): end as ESC would, as a failure.
  fm.keyboard = false;
  EXPECT_TRUE(run("/1", kEndedOnError));
  // The port check has gone through by the time the dialog fails, so CAT is on and has to be
  // switched off again.
  EXPECT_EQ(fm.wire(), kCatOn + kSquelchQuery + k8E + kCatOff);
  EXPECT_FALSE(fm.serial_is_open());
  EXPECT_LT(fm.now(), 1.0);
  EXPECT_EQ(trimmed(0, 8), "- Start Frequency(MHz)?");
}

TEST_F(MainSequenceTest, FileScanWithoutKeyboardRunsOn) {
  fm.keyboard = false;
  fm.files["test.dat"] = "FM\r\n100\r\n145.01\r\n";
  // One frequency makes one tune per pass, so the third tune is in pass 3. A scan file needs no
  // dialog, hence no keyboard.
  stop_at_tune = 3;
  EXPECT_FALSE(run("test.dat/1"));
  EXPECT_EQ(pass_count, 3);
}

// The cable pulled as the scan starts: the mode command fails under the scan
// engine's ending handler, whose own CAT off fails too, so the platform's report
// ends the program. At a terminal it waits for a key; without one it must not.
TEST_F(MainSequenceTest, AnEndingHandlerWhoseCatOffFailsWaitsOnlyForAKeyboard) {
  fm.files["test.dat"] = "FM\r\n100\r\n145.01\r\n";
  for (const bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard ? "at a terminal" : "headless");
    reset_program_state();
    fm.keyboard = keyboard;
    const double start = fm.now();
    // With a keyboard present but no key pressed, the report would wait for good; the limit ends
    // that wait after 30 seconds of machine time and run() returns false.
    fm.set_time_limit(start + 30);
    fm.fail_serial_write(4, kDeviceIoError);  // CAT on, squelch query, 8E, then the mode
    fm.fail_serial_write(5, kDeviceIoError);  // and the handler's CAT off
    const bool ended = run("test.dat/1", kEndedOnError);
    // All 25 rows are joined, so the check does not depend on where the messages are printed.
    std::string page;
    for (int r = 1; r <= 25; ++r) page += trimmed(0, r) + "\n";
    EXPECT_NE(page.find("- error in scan.engine  57"), std::string::npos) << page;
    EXPECT_NE(page.find("Hit any key to return to system"), std::string::npos) << page;
    EXPECT_EQ(ended, !keyboard) << "waits for a key exactly when one can come";
    if (!keyboard) {
      EXPECT_LT(fm.now() - start, 1.0);
    }
    fm.set_time_limit(1e9);
  }
}

// An exception that is none of the program's ends (a fault of the program or
// of a library) leaves run_program, but the radio is switched back first
// once CAT is on, and the port is closed; before CAT on nothing is sent.
TEST_F(MainSequenceTest, AnUnexpectedExceptionSwitchesCatOffOnItsWayOut) {
  fm.files["test.dat"] = "FM\r\n100\r\n145.01\r\n";
  // Replaces the fixture's hook, so stop_at_tune has no effect here. The second tune comes well
  // after CAT on, when the radio has to be switched back.
  radio.on_tune = [](FakeMachine&, long n) {
    if (n == 2) throw std::runtime_error("a fault deep inside");
  };
  // Called directly rather than through run(), since the exception itself is the expected result.
  EXPECT_THROW(run_program(fm, "test.dat/1"), std::runtime_error);
  ASSERT_GE(fm.wire().size(), kCatOff.size());
  EXPECT_EQ(fm.wire().substr(fm.wire().size() - kCatOff.size()), kCatOff);
  // The first occurrence is also the very end of the wire, so CAT off was sent exactly once.
  EXPECT_EQ(fm.wire().find(kCatOff), fm.wire().size() - kCatOff.size()) << "once";
  EXPECT_FALSE(fm.serial_is_open());
  EXPECT_EQ(fm.serial_farewell, "") << "the machine no longer holds a farewell";
}

TEST_F(MainSequenceTest, WhileCatIsOnTheMachineHoldsCatOffAsTheFarewell) {
  fm.files["test.dat"] = "FM\r\n100\r\n145.01\r\n";
  std::string farewell_during_scan;
  // The farewell has to be sampled in mid-scan, as it is empty again after the orderly end; the
  // second tune then presses ESC.
  radio.on_tune = [&](FakeMachine& m, long n) {
    if (n == 1) farewell_during_scan = fm.serial_farewell;
    if (n == 2) m.press(FakeMachine::esc());
  };
  EXPECT_TRUE(run("test.dat/1"));
  EXPECT_EQ(farewell_during_scan, kCatOff);
  EXPECT_EQ(fm.serial_farewell, "") << "an orderly end has sent CAT off itself";
}

TEST(ScanFileLimit, FrequenciesPastTheThousandthAreCountedAfterTheRun) {
  std::string thousand = "FM\r\n100\r\n";
  // The same frequency a thousand times over: duplicates are not merged, so plan.count still
  // reaches 1000.
  for (int i = 0; i < 1000; ++i) thousand += "145.5\r\n";
  std::string more;
  for (int i = 0; i < 234; ++i) more += "146.5\r\n";
  struct Case {
    const char* what;
    std::string tail;  ///< what follows the thousandth line
    std::vector<std::string> notes;
  };
  // The note names the file Band.Dat, although main_sequence works with the upper-cased tail
  // BAND.DAT.
  const std::string said =
      "korvel: the scan file Band.Dat lists more than 1000 frequencies: "
      "the first 1000 were loaded, ";
  // What is left out is counted by entries, not lines: "146,147" adds two, and a line that is no
  // frequency adds one. An empty line ends the list, so the 148 after it is not counted.
  const Case cases[] = {
      {"exactly a thousand", "", {}},
      {"234 more", more, {said + "234 left out"}},
      {"one more, not a frequency", "not one\r\n", {said + "1 left out"}},
      {"two on one line, then the list ends", "146,147\r\n\r\n148\r\n", {said + "2 left out"}},
      {"an empty line ends the list", "\r\n146.5\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine fm;
    sim::SimulatedRadio radio(fm, sim::Band{});
    fm.files["Band.Dat"] = thousand + c.tail;
    // ESC at the second tune is enough, because the list is loaded in full before the scan begins.
    radio.on_tune = [](FakeMachine& m, long n) {
      if (n == 2) m.press(FakeMachine::esc());
    };
    EXPECT_EQ(run_program(fm, "Band.Dat/1"), 0);
    EXPECT_EQ(plan.count, 1000.0f);
    EXPECT_EQ(fm.notes_after_run, c.notes);
    EXPECT_EQ(fm.open_file_count(), 0);
  }
}

TEST_F(MainSequenceTest, SilentRadioEndsBeforeAnyScan) {
  radio.model.faults.no_reply = true;  // the start-up check gets no answer
  EXPECT_TRUE(run("/1", kEndedOnError));
  // The wire stops at the unanswered query: no 8E, no mode, and no CAT off either.
  EXPECT_EQ(fm.wire(), kCatOn + kSquelchQuery);
  EXPECT_FALSE(fm.serial_is_open());
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

TEST(ExitStatusTest, ErrorEndsGiveOneAndOrderlyEndsZero) {
  struct Case {
    const char* tail;
    int status;
  } cases[] = {
      {"?", 0},         // help
      {"", 1},          // no port switch
      {"/3", 1},        // invalid port
      {"nofile/1", 1},  // the scan file cannot be opened
  };
  for (const Case& c : cases) {
    FakeMachine fm;
    for (int i = 0; i < 5; ++i) fm.press_at(i, FakeMachine::letter('x'));  // help's pages
    // The port is opened and checked before the scan file is read, so "nofile/1" needs a radio
    // that answers to get as far as the missing file.
    sim::SimulatedRadio radio(fm, sim::Band{});
    EXPECT_EQ(run_program(fm, c.tail), c.status) << "command line: " << c.tail;
  }
  FakeMachine silent;
  // No radio is attached here: the open itself fails, before anything could be sent.
  silent.fail_serial_open(1, kDeviceUnavailable);
  silent.press_at(1, FakeMachine::letter('x'));  // the platform's report waits for a key
  EXPECT_EQ(run_program(silent, "/1"), kEndedOnError);
}

}  // namespace
}  // namespace korvel
